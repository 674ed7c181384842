// Locating the version resource in PE image bytes: a small synthetic image, then the same with one field
// broken at a time, and every truncation of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scan/version_resource.h"

namespace vplug {
namespace {

struct Knobs {
  bool pe32 = false;             // PE32 instead of PE32+
  uint16_t dosMagic = 0x5A4D;
  uint32_t peOffset = 0x40;
  uint16_t sections = 1;
  uint32_t directoryCount = 16;
  uint32_t resourceRva = 0x1000;
  uint32_t typeId = 16;          // RT_VERSION
  bool typeIsDirectory = true;
  bool languageIsDirectory = false;
  uint32_t dataSize = 8;
  uint32_t rawSize = 0x60;
};

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// DOS header, PE headers, one section at file offset 0x200 (RVA 0x1000) holding the resource tree
// type -> name -> language -> data entry, and 8 bytes of "version" data at section offset 0x58.
std::vector<uint8_t> Image(const Knobs& k) {
  std::vector<uint8_t> b(0x260, 0);
  Put16(b, 0, k.dosMagic);
  Put32(b, 0x3C, k.peOffset);
  memcpy(&b[0x40], "PE\0\0", 4);
  const size_t optionalSize = k.pe32 ? 96 + 16 * 8 : 112 + 16 * 8;
  Put16(b, 0x44, k.pe32 ? 0x14C : 0x8664);
  Put16(b, 0x46, k.sections);
  Put16(b, 0x54, static_cast<uint32_t>(optionalSize));
  const size_t optional = 0x58;
  Put16(b, optional, k.pe32 ? 0x10B : 0x20B);
  const size_t directories = k.pe32 ? 92 : 108;
  Put32(b, optional + directories, k.directoryCount);
  Put32(b, optional + directories + 4 + 16, k.resourceRva);
  Put32(b, optional + directories + 4 + 20, 0x60);
  const size_t section = optional + optionalSize;
  Put32(b, section + 8, 0x60);
  Put32(b, section + 12, 0x1000);
  Put32(b, section + 16, k.rawSize);
  Put32(b, section + 20, 0x200);
  const size_t root = 0x200;
  Put16(b, root + 14, 1);
  Put32(b, root + 16, k.typeId);
  Put32(b, root + 20, 0x18 | (k.typeIsDirectory ? 0x80000000u : 0));
  Put16(b, root + 0x18 + 14, 1);
  Put32(b, root + 0x18 + 16, 1);
  Put32(b, root + 0x18 + 20, 0x80000030u);
  Put16(b, root + 0x30 + 14, 1);
  Put32(b, root + 0x30 + 16, 0x409);
  Put32(b, root + 0x30 + 20, 0x48 | (k.languageIsDirectory ? 0x80000000u : 0));
  Put32(b, root + 0x48, 0x1058);
  Put32(b, root + 0x48 + 4, k.dataSize);
  memcpy(&b[root + 0x58], "VERSION!", 8);
  return b;
}

TEST(VersionResource, FindsTheDataInBothImageKinds) {
  for (bool pe32 : {false, true}) {
    Knobs k;
    k.pe32 = pe32;
    std::vector<uint8_t> image = Image(k);
    size_t offset = 0, size = 0;
    ASSERT_TRUE(FindVersionResource(image.data(), image.size(), &offset, &size)) << pe32;
    EXPECT_EQ(offset, 0x258u);
    EXPECT_EQ(size, 8u);
  }
}

TEST(VersionResource, RefusesBrokenImages) {
  struct Row {
    const char* what;
    void (*edit)(Knobs&);
  } rows[] = {
      {"no MZ", [](Knobs& k) { k.dosMagic = 0x4D5A; }},
      {"PE header past the end", [](Knobs& k) { k.peOffset = 0x10000; }},
      {"PE header offset wraps", [](Knobs& k) { k.peOffset = 0xFFFFFFFE; }},
      {"no resource directory", [](Knobs& k) { k.directoryCount = 2; }},
      {"resources outside every section", [](Knobs& k) { k.resourceRva = 0x5000; }},
      {"too many sections", [](Knobs& k) { k.sections = 97; }},
      {"section table past the end", [](Knobs& k) { k.sections = 40; }},
      {"no version type", [](Knobs& k) { k.typeId = 3; }},
      {"type entry is data", [](Knobs& k) { k.typeIsDirectory = false; }},
      {"language entry is a directory", [](Knobs& k) { k.languageIsDirectory = true; }},
      {"data longer than its section", [](Knobs& k) { k.dataSize = 9; }},
      {"empty data", [](Knobs& k) { k.dataSize = 0; }},
      {"section too short for the tree", [](Knobs& k) { k.rawSize = 0x20; }},
  };
  for (const Row& row : rows) {
    Knobs k;
    row.edit(k);
    std::vector<uint8_t> image = Image(k);
    size_t offset = 7, size = 7;
    EXPECT_FALSE(FindVersionResource(image.data(), image.size(), &offset, &size)) << row.what;
    EXPECT_EQ(offset, 7u) << row.what;
    EXPECT_EQ(size, 7u) << row.what;
  }
}

// Each shorter copy lives in an allocation of exactly its length, so AddressSanitizer sees any over-read.
TEST(VersionResource, RefusesEveryTruncation) {
  const std::vector<uint8_t> image = Image(Knobs());
  for (size_t length = 0; length < image.size(); ++length) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + length);
    cut.shrink_to_fit();
    size_t offset = 0, size = 0;
    EXPECT_FALSE(FindVersionResource(cut.data(), cut.size(), &offset, &size)) << length;
  }
}

TEST(VersionResource, OnlyTheWideLayoutIsTakenFromTheFile) {
  auto block = [](uint16_t length, const char* key, bool wide, size_t size) {
    std::vector<uint8_t> b(size, 0);
    b[0] = static_cast<uint8_t>(length);
    b[1] = static_cast<uint8_t>(length >> 8);
    size_t at = wide ? 6 : 4;  // the 16-bit layout has two words, then an ANSI key
    for (const char* p = key; at < size; ++p) {
      b[at++] = static_cast<uint8_t>(*p);
      if (wide && at < size) b[at++] = 0;
      if (!*p) break;
    }
    b.shrink_to_fit();
    return b;
  };
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    bool wide;
  } rows[] = {
      {"32-bit layout", block(92, "VS_VERSION_INFO", true, 92), true},
      {"16-bit layout", block(92, "VS_VERSION_INFO", false, 92), false},
      {"other key", block(92, "VS_VERSION_INFX", true, 92), false},
      {"declared longer than the block", block(93, "VS_VERSION_INFO", true, 92), false},
      {"declared shorter than its key", block(20, "VS_VERSION_INFO", true, 92), false},
      {"block shorter than its key", block(30, "VS_VERSION_INFO", true, 30), false},
      {"empty", {}, false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsWideVersionBlock(row.bytes.data(), row.bytes.size()), row.wide) << row.what;
}

}  // namespace
}  // namespace vplug
