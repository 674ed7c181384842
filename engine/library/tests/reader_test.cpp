/*
 * Tests whether ReadLibrary accepts or refuses serialised libraries. Sample builds two entries and
 * WriteLibrary serialises them. Each test then damages the bytes by truncation, by flipping single
 * bits, or by edits that SealLibrary reseals afterwards. Every refusal is also checked to leave
 * the caller's Library exactly as Sentinel built it, so ReadLibrary must not change its output on
 * any failure.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/library/library.h"
#include "engine/library/library_writer.h"
#include "engine/library/tests/test_library.h"

namespace {

using namespace pluginlib;
using namespace pluginlib_test;

// Entry 7 holds one key of each kind and entry 8 only a pattern. Clearing entry 8's maker checks
// that an empty optional string survives the round trip.
Library Sample() {
  Library lib;
  lib.entries.push_back(MakeEntry(7, 5, {ClsidKey(0x11), Md5Key(0x22), PatternKey("badtb*.dll")}));
  lib.entries.push_back(MakeEntry(8, 1, {PatternKey("goodtb?.ocx")}));
  lib.entries.back().maker.clear();  // empty strings are allowed where the name is not
  return lib;
}

// A library the reader must leave alone when it refuses a file.
Library Sentinel() {
  Library lib;
  lib.entries.push_back(MakeEntry(99, 2, {Md5Key(0x99)}));
  return lib;
}

// A failing ASSERT_EQ here returns only from this helper, so the number check is skipped but the
// calling test carries on.
void ExpectSentinel(const Library& lib) {
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.entries[0].number, 99);
}

TEST(LibraryReader, ReadsBackWhatWasWritten) {
  Library written = Sample();
  std::vector<uint8_t> file = WriteLibrary(written);
  Library read;
  ASSERT_EQ(ReadLibrary(file.data(), file.size(), &read), ReadError::kNone);
  ASSERT_EQ(read.entries.size(), written.entries.size());
  // Entries and keys must come back in the order written, with every field equal.
  for (size_t i = 0; i < read.entries.size(); ++i) {
    const Entry &a = read.entries[i], &b = written.entries[i];
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.level, b.level);
    EXPECT_TRUE(a.name == b.name && a.type == b.type && a.maker == b.maker && a.description == b.description);
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (size_t k = 0; k < a.keys.size(); ++k) {
      EXPECT_EQ(a.keys[k].kind, b.keys[k].kind);
      EXPECT_EQ(a.keys[k].bytes, b.keys[k].bytes);
      EXPECT_TRUE(a.keys[k].pattern == b.keys[k].pattern);
    }
  }
}

TEST(LibraryReader, RefusesEveryPrefix) {
  std::vector<uint8_t> file = WriteLibrary(Sample());
  // Every length from zero up to one byte short of the full file must be reported as truncated,
  // never as some other error.
  for (size_t n = 0; n < file.size(); ++n) {
    std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));  // exact-size heap copy
    Library lib = Sentinel();
    EXPECT_EQ(ReadLibrary(prefix.data(), prefix.size(), &lib), ReadError::kTruncated) << n;
    ExpectSentinel(lib);
  }
}

TEST(LibraryReader, RefusesEveryFlippedBit) {
  std::vector<uint8_t> file = WriteLibrary(Sample());
  for (size_t at = 0; at < file.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> bad = file;
      bad[at] ^= static_cast<uint8_t>(1 << bit);
      Library lib = Sentinel();
      ReadError e = ReadLibrary(bad.data(), bad.size(), &lib);
      EXPECT_NE(e, ReadError::kNone) << at << ":" << bit;
      // Past the header, only the checksum can notice.
      if (at >= kHeaderLength) {
        EXPECT_EQ(e, ReadError::kIntegrityMismatch) << at << ":" << bit;
      }
      ExpectSentinel(lib);
    }
  }
}

// Writes v in little-endian order at byte offset at. The rows below use offsets 4, 8 and 12 for
// the version, declared length and entry count.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Files with a valid checksum (resealed after the edit, unless the row says otherwise) that are still wrong.
TEST(LibraryReader, RefusesMalformedFiles) {
  struct Row {
    const char* what;
    std::function<void(Library&)> editLibrary;
    std::function<void(std::vector<uint8_t>&)> editFile;
    bool seal;
    ReadError expected;
  };
  auto none = [](Library&) {};
  auto noFile = [](std::vector<uint8_t>&) {};
  // Rows with seal false keep the checksum as written, so their expected errors come from the
  // length checks rather than the integrity check. The two entry-count rows show that a count
  // which disagrees with the bytes present is a malformed entry, whether an entry is missing or
  // bytes remain. Library edits rely on WriteLibrary writing such invalid values as given.
  const Row rows[] = {
      {"bad magic", none, [](std::vector<uint8_t>& f) { f[0] = 'X'; }, true, ReadError::kBadMagic},
      {"version 2", none, [](std::vector<uint8_t>& f) { Put32(f, 4, 2); }, true, ReadError::kUnknownVersion},
      {"version 0", none, [](std::vector<uint8_t>& f) { Put32(f, 4, 0); }, true, ReadError::kUnknownVersion},
      {"declared length above 8 MiB", none, [](std::vector<uint8_t>& f) { Put32(f, 8, 0xFFFFFFFF); }, false,
       ReadError::kLimitExceeded},
      {"one byte more than declared", none, [](std::vector<uint8_t>& f) { f.push_back(0); }, false,
       ReadError::kLengthMismatch},
      {"entry count above the limit", none, [](std::vector<uint8_t>& f) { Put32(f, 12, kMaxEntryCount + 1); }, true,
       ReadError::kLimitExceeded},
      {"entry count one too many", none, [](std::vector<uint8_t>& f) { Put32(f, 12, 3); }, true,
       ReadError::kMalformedEntry},
      {"entry count one too few (bytes trail)", none, [](std::vector<uint8_t>& f) { Put32(f, 12, 1); }, true,
       ReadError::kMalformedEntry},
      {"level 0", [](Library& l) { l.entries[0].level = 0; }, noFile, true, ReadError::kMalformedEntry},
      {"level 6", [](Library& l) { l.entries[0].level = 6; }, noFile, true, ReadError::kMalformedEntry},
      {"number 0", [](Library& l) { l.entries[0].number = 0; }, noFile, true, ReadError::kMalformedEntry},
      {"negative number", [](Library& l) { l.entries[0].number = -5; }, noFile, true, ReadError::kMalformedEntry},
      {"duplicate number", [](Library& l) { l.entries[1].number = 7; }, noFile, true, ReadError::kDuplicateNumber},
      {"no keys", [](Library& l) { l.entries[1].keys.clear(); }, noFile, true, ReadError::kMalformedEntry},
      {"too many keys",
       [](Library& l) { l.entries[1].keys.assign(kMaxKeyCount + 1, Md5Key(1)); }, noFile, true,
       ReadError::kLimitExceeded},
      {"unknown key kind", [](Library& l) { l.entries[0].keys[0].kind = static_cast<KeyKind>(9); }, noFile, true,
       ReadError::kMalformedEntry},
      {"empty name", [](Library& l) { l.entries[0].name.clear(); }, noFile, true, ReadError::kMalformedEntry},
      {"name over 128 units", [](Library& l) { l.entries[0].name.assign(kMaxNameCount + 1, u'x'); }, noFile, true,
       ReadError::kLimitExceeded},
      {"description over 1024 units",
       [](Library& l) { l.entries[0].description.assign(kMaxDescriptionCount + 1, u'x'); }, noFile, true,
       ReadError::kLimitExceeded},
      {"NUL inside a string", [](Library& l) { l.entries[0].maker[2] = 0; }, noFile, true, ReadError::kMalformedEntry},
      {"over-broad pattern", [](Library& l) { l.entries[1].keys[0].pattern = U("*.dll"); }, noFile, true,
       ReadError::kMalformedEntry},
      {"pattern with a directory", [](Library& l) { l.entries[1].keys[0].pattern = U("sys\\goodtb.ocx"); }, noFile,
       true, ReadError::kMalformedEntry},
  };
  // The order of steps matters. Resealing after the byte edit is what lets header edits reach the
  // version and count checks instead of failing on the checksum.
  for (const Row& r : rows) {
    Library source = Sample();
    r.editLibrary(source);
    std::vector<uint8_t> file = WriteLibrary(source);
    r.editFile(file);
    if (r.seal) SealLibrary(&file);
    Library lib = Sentinel();
    EXPECT_EQ(ReadLibrary(file.data(), file.size(), &lib), r.expected) << r.what;
    ExpectSentinel(lib);
  }
}

// A null pointer with zero length counts as an empty file: it is reported as truncated, and the
// output is left alone.
TEST(LibraryReader, RefusesNullInput) {
  Library lib = Sentinel();
  EXPECT_EQ(ReadLibrary(nullptr, 0, &lib), ReadError::kTruncated);
  ExpectSentinel(lib);
}

}  // namespace
