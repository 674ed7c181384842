// The boot configuration files' bytes: the layout the boot driver reads, the reader's limits and the add rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sysfile/boot_config.h"

namespace sysfile {
namespace {

// A file as the driver would find it, laid out by hand: header (version, count) and records of `recordSize`
// bytes holding the given UTF-16 units at `offset` within each record, all XOR 0x48; `extra` bytes of garbage
// after the records.
std::vector<uint8_t> RawFile(uint32_t count, const std::vector<std::u16string>& paths, size_t recordSize,
                             size_t extra = 0) {
  std::vector<uint8_t> bytes(8 + paths.size() * recordSize + extra, 0);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(0x0A280105u >> (8 * i));
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(count >> (8 * i));
  for (size_t r = 0; r < paths.size(); ++r) {
    for (size_t u = 0; u < paths[r].size(); ++u) {
      bytes[8 + r * recordSize + 2 * u] = static_cast<uint8_t>(paths[r][u]);
      bytes[8 + r * recordSize + 2 * u + 1] = static_cast<uint8_t>(paths[r][u] >> 8);
    }
  }
  for (size_t i = 0; i < extra; ++i) bytes[bytes.size() - extra + i] = static_cast<uint8_t>(0xA5 ^ i);
  for (uint8_t& b : bytes) b ^= 0x48;
  return bytes;
}

TEST(BootConfig, GoldenBytesOfOnePathFile) {
  const std::vector<uint8_t> bytes = EncodeBootPaths(0x0A280105u, {L"\\??\\c:\\a"});
  const std::vector<uint8_t> head = {
      0x4D, 0x49, 0x60, 0x42,  // version 0x0A280105 XOR 0x48
      0x49, 0x48, 0x48, 0x48,  // count 1
      0x14, 0x48, 0x77, 0x48, 0x77, 0x48, 0x14, 0x48,  // "\??\"
      0x2B, 0x48, 0x72, 0x48, 0x14, 0x48, 0x29, 0x48,  // "c:\a"
  };
  ASSERT_EQ(bytes.size(), 8u + 586u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
  for (size_t i = head.size(); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0x48) << "byte " << i;
}

TEST(BootConfig, GoldenBytesOfTwoPathFile) {
  const std::vector<uint8_t> bytes = EncodeBootPathPairs(1u, {{L"\\??\\b", L"\\??\\a"}});
  ASSERT_EQ(bytes.size(), 8u + 1106u);
  const std::vector<uint8_t> header = {0x49, 0x48, 0x48, 0x48, 0x49, 0x48, 0x48, 0x48};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), header);
  const std::vector<uint8_t> a = {0x14, 0x48, 0x77, 0x48, 0x77, 0x48, 0x14, 0x48, 0x29, 0x48};  // "\??\a"
  const std::vector<uint8_t> b = {0x14, 0x48, 0x77, 0x48, 0x77, 0x48, 0x14, 0x48, 0x2A, 0x48};  // "\??\b"
  // The first path (the value) in the 586-byte area, the second (the key) in the 520-byte area after it.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 18), a);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 594, bytes.begin() + 604), b);
  for (size_t i = 8; i < bytes.size(); ++i) {
    if ((i >= 8 && i < 18) || (i >= 594 && i < 604)) continue;
    ASSERT_EQ(bytes[i], 0x48) << "byte " << i;
  }
}

TEST(BootConfig, ReaderTakesWhatHeaderAndSizeBothAllow) {
  const std::u16string a = u"\\??\\c:\\a", b = u"\\??\\c:\\b";
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t result;
    BootPathSet paths;
  } rows[] = {
      {"count matches", RawFile(2, {a, b}, 586), kBootAdded, {L"\\??\\c:\\a", L"\\??\\c:\\b"}},
      {"header claims more than the file holds", RawFile(5, {a, b}, 586), kBootAdded,
       {L"\\??\\c:\\a", L"\\??\\c:\\b"}},
      {"header claims fewer", RawFile(1, {a, b}, 586), kBootAdded, {L"\\??\\c:\\a"}},
      {"garbage after whole records", RawFile(2, {a, b}, 586, 585), kBootAdded, {L"\\??\\c:\\a", L"\\??\\c:\\b"}},
      {"header only", RawFile(3, {}, 586), kBootAdded, {}},
      {"shorter than a header", std::vector<uint8_t>(7, 0x49), kBootUnchanged, {}},
      {"empty", {}, kBootUnchanged, {}},
  };
  for (const Row& row : rows) {
    BootPathSet paths = {L"left over"};
    EXPECT_EQ(DecodeBootPaths(row.bytes.data(), row.bytes.size(), paths), row.result) << row.what;
    EXPECT_EQ(paths, row.paths) << row.what;
  }
}

TEST(BootConfig, ReaderStopsAt65535Records) {
  const std::vector<uint8_t> bytes = RawFile(0xFFFFFFFFu, std::vector<std::u16string>(65536, u""), 586);
  // Every record the same empty path: the count shows only in how far the reader went, so mark the last one.
  std::vector<uint8_t> marked = bytes;
  marked[8 + 65535 * 586] ^= 'x';
  marked[8 + 65534 * 586] ^= 'y';
  BootPathSet paths;
  ASSERT_EQ(DecodeBootPaths(marked.data(), marked.size(), paths), kBootAdded);
  EXPECT_EQ(paths, (BootPathSet{L"", L"y"}));
}

TEST(BootConfig, ReaderCutsAndLowerCasesPaths) {
  const std::u16string unterminated(293, u'A');  // fills the 586-byte area, no NUL
  const std::vector<uint8_t> bytes =
      RawFile(3, {unterminated, u"\\??\\C:\\Windows\\X.DLL", std::u16string(u"\\??\\c:\\a\0junk", 13)}, 586);
  BootPathSet paths;
  ASSERT_EQ(DecodeBootPaths(bytes.data(), bytes.size(), paths), kBootAdded);
  EXPECT_EQ(paths, (BootPathSet{std::wstring(259, L'a'), L"\\??\\c:\\windows\\x.dll", L"\\??\\c:\\a"}));

  // The second path's area is 520 bytes: a path filling it has 260 units and is cut at 259.
  const std::u16string first = u"\\??\\First";
  const std::vector<uint8_t> pair =
      RawFile(1, {first + std::u16string(293 - first.size(), u'\0') + std::u16string(260, u'B')}, 1106);
  BootPathPairs pairs;
  ASSERT_EQ(DecodeBootPathPairs(pair.data(), pair.size(), pairs), kBootAdded);
  EXPECT_EQ(pairs, (BootPathPairs{{std::wstring(259, L'b'), L"\\??\\first"}}));
}

TEST(BootConfig, StoredForm) {
  const std::wstring long255(255, L'x');
  struct Row {
    std::wstring path;
    bool fits;
    std::wstring stored;
  } rows[] = {
      {L"C:\\Windows\\System32\\WININET.dll", true, L"\\??\\c:\\windows\\system32\\wininet.dll"},
      {L"\\\\?\\C:\\A", true, L"\\??\\c:\\a"},
      {L"\\??\\C:\\A", true, L"\\??\\c:\\a"},
      {long255, true, L"\\??\\" + long255},                 // 259 characters with the prefix
      {long255 + L"x", false, L""},                         // 260: a cut would name another file
      {L"\\??\\" + long255, true, L"\\??\\" + long255},
      {L"\\??\\" + long255 + L"x", false, L""},
      {L"\\\\?\\" + long255 + L"x", false, L""},
  };
  for (const Row& row : rows) {
    std::wstring stored = L"untouched";
    EXPECT_EQ(BootStoredForm(row.path, stored), row.fits) << row.path.size();
    EXPECT_EQ(stored, row.fits ? row.stored : L"untouched") << row.path.size();
  }
}

TEST(BootConfig, AddRule) {
  BootPathSet paths;
  EXPECT_EQ(AddBootPathTo(paths, L""), kBootUnchanged);
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(AddBootPathTo(paths, L"C:\\Windows\\a.dll"), kBootAdded);
  const BootPathSet one = {L"\\??\\c:\\windows\\a.dll"};
  EXPECT_EQ(paths, one);
  for (const wchar_t* again : {L"c:\\WINDOWS\\A.DLL", L"\\\\?\\C:\\Windows\\a.dll", L"\\??\\C:\\windows\\a.DLL"}) {
    EXPECT_EQ(AddBootPathTo(paths, again), kBootUnchanged) << again;
    EXPECT_EQ(paths, one) << again;
  }
  EXPECT_EQ(AddBootPathTo(paths, std::wstring(256, L'x')), kBootPathTooLong);
  EXPECT_EQ(paths, one);

  BootPathSet full;
  for (uint32_t i = 0; i < kBootMaxRecords; ++i) full.insert(std::to_wstring(i));
  EXPECT_EQ(AddBootPathTo(full, L"c:\\new"), kBootListFull);
  EXPECT_EQ(full.size(), kBootMaxRecords);
}

TEST(BootConfig, AddPairRuleIsKeyedBySecondPath) {
  BootPathPairs pairs;
  EXPECT_EQ(AddBootPathPairTo(pairs, L"", L"c:\\t"), kBootUnchanged);
  EXPECT_EQ(AddBootPathPairTo(pairs, L"c:\\s", L""), kBootUnchanged);
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(AddBootPathPairTo(pairs, L"C:\\Stage", L"C:\\Target"), kBootAdded);
  const BootPathPairs one = {{L"\\??\\c:\\target", L"\\??\\c:\\stage"}};
  EXPECT_EQ(pairs, one);
  EXPECT_EQ(AddBootPathPairTo(pairs, L"c:\\other", L"c:\\TARGET"), kBootUnchanged);
  EXPECT_EQ(pairs, one);
  EXPECT_EQ(AddBootPathPairTo(pairs, std::wstring(256, L'x'), L"c:\\u"), kBootPathTooLong);
  EXPECT_EQ(AddBootPathPairTo(pairs, L"c:\\u", std::wstring(256, L'x')), kBootPathTooLong);
  EXPECT_EQ(pairs, one);
}

TEST(BootConfig, WrittenListsReadBack) {
  // Characters beyond ASCII travel as UTF-16LE units (natively wchar_t is 32 bits wide).
  const BootPathSet paths = {L"\\??\\c:\\\x4E2D\x6587\\a.dll", L"\\??\\c:\\" + std::wstring(252, L'\xFFFF'), L""};
  // Sorted: "" first, then the Chinese path, whose seventh unit is U+4E2D.
  const std::vector<uint8_t> bytes = EncodeBootPaths(7, paths);
  EXPECT_EQ(bytes[8 + 586 + 2 * 7], 0x2D ^ 0x48);
  EXPECT_EQ(bytes[8 + 586 + 2 * 7 + 1], 0x4E ^ 0x48);
  BootPathSet read;
  ASSERT_EQ(DecodeBootPaths(bytes.data(), bytes.size(), read), kBootAdded);
  EXPECT_EQ(read, paths);

  const BootPathPairs pairs = {{L"\\??\\c:\\t1", L"\\??\\c:\\s1"}, {L"\\??\\c:\\t2", L"\\??\\c:\\s2"}};
  const std::vector<uint8_t> pairBytes = EncodeBootPathPairs(7, pairs);
  EXPECT_EQ(pairBytes.size(), 8u + 2u * 1106u);
  BootPathPairs readPairs;
  ASSERT_EQ(DecodeBootPathPairs(pairBytes.data(), pairBytes.size(), readPairs), kBootAdded);
  EXPECT_EQ(readPairs, pairs);
}

}  // namespace
}  // namespace sysfile
