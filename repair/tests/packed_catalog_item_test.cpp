// The Winsock catalog item parser: lengths checked first, every string bounded by its field.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "repair/lsp/packed_catalog_item.h"

namespace {

// Builds synthetic packed Winsock catalog items and checks that the parser takes them only at full
// length, bounds every string by its fixed field, and that name matching ignores case. Item fills
// a zeroed buffer, 888 bytes by default: the ANSI path from offset 0 (at most 260 bytes), a
// 16-byte provider id at 280, and a little-endian UTF-16 name from 376 (at most 256 characters, so
// 376 + 2 * 256 = 888 ends the buffer exactly).
std::vector<uint8_t> Item(const std::string& path, const std::u16string& name, size_t length = 888) {
  std::vector<uint8_t> item(length, 0);
  std::memcpy(item.data(), path.data(), std::min(path.size(), size_t{260}));
  const uint8_t id[16] = {0xA0, 0x1A, 0x0F, 0xE7, 0x8B, 0xAB, 0xCF, 0x11,
                          0x8C, 0xA3, 0x00, 0x80, 0x5F, 0x48, 0xA1, 0x92};
  std::memcpy(item.data() + 280, id, 16);
  for (size_t i = 0; i < name.size() && i < 256; ++i) {
    item[376 + 2 * i] = static_cast<uint8_t>(name[i]);
    item[377 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
  }
  return item;
}

TEST(PackedCatalogItem, ReadsPathIdAndNameWithinTheirFields) {
  struct Row {
    const char* what;
    std::vector<uint8_t> data;
    bool ok;
    size_t pathLength;
    size_t nameLength;
  };
  const std::string longPath(260, 'p');  // fills its field: no terminator inside the item
  const std::u16string longName(256, u'n');
  std::vector<uint8_t> shortByOne = Item("a.dll", u"x");
  // 887 bytes, one short of the 888 the layout needs, so this row must be refused.
  shortByOne.pop_back();
  const Row rows[] = {
      {"ordinary", Item("%SystemRoot%\\system32\\mswsock.dll", u"MSAFD Tcpip [TCP/IP]"), true, 33, 20},
      {"longer value (newer systems)", Item("a.dll", u"x", 1024), true, 5, 1},
      {"path without terminator", Item(longPath, u"x"), true, 260, 1},
      {"name without terminator", Item("a.dll", longName), true, 5, 256},
      {"one byte short", shortByOne, false, 0, 0},
      {"empty", {}, false, 0, 0},
  };
  for (const Row& r : rows) {
    lsp::PackedCatalogItem item;
    // A sentinel: a refused item must leave the output untouched, which the failing rows check.
    item.libraryPath = "untouched";
    // ASSERT stops at the first row whose verdict is wrong, before its fields would be read.
    ASSERT_EQ(lsp::ParsePackedCatalogItem(r.data.data(), r.data.size(), item), r.ok) << r.what;
    if (!r.ok) {
      EXPECT_EQ(item.libraryPath, "untouched") << r.what;
      continue;
    }
    EXPECT_EQ(item.libraryPath.size(), r.pathLength) << r.what;
    EXPECT_EQ(item.protocolName.size(), r.nameLength) << r.what;
    // Every row gets the same 16 id bytes from Item, so one expected string serves all accepted
    // rows.
    EXPECT_EQ(lsp::FormatProviderId(item.providerId), u"{E70F1AA0-AB8B-11CF-8CA3-00805F48A192}") << r.what;
  }
}

TEST(PackedCatalogItem, NameMatchIgnoresCaseAndPosition) {
  EXPECT_TRUE(lsp::ContainsIgnoringCase(u"MSAFD ABCLSP Tcpip [TCP/IP]", "abclsp"));
  EXPECT_TRUE(lsp::ContainsIgnoringCase(u"abcLsp", "abclsp"));
  // The space splits the letters, so the pattern is not found: matching compares contiguous
  // characters and only letter case may differ.
  EXPECT_FALSE(lsp::ContainsIgnoringCase(u"abc lsp", "abclsp"));
  // A pattern longer than the remaining text never matches.
  EXPECT_FALSE(lsp::ContainsIgnoringCase(u"abcls", "abclsp"));
}

}  // namespace
