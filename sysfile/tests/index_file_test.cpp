// The index of clean system files: path normalisation, the path key, and the writer against the look-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "sysfile/index_file.h"

namespace sysfile {
namespace {

using RezIru::Md5Digest;

Md5Digest FromHex(const char* hex) {
  Md5Digest digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
  return digest;
}

Md5Digest Filled(uint8_t first, uint8_t rest) {
  Md5Digest digest;
  digest.fill(rest);
  digest[0] = first;
  return digest;
}

TEST(IndexPath, Normalisation) {
  struct Row {
    const wchar_t* path;
    const wchar_t* windowsFolder;
    const wchar_t* normalised;
  } rows[] = {
      {L"C:\\WINDOWS\\system32\\dsound.dll", L"C:\\WINDOWS", L"\\systemroot\\system32\\dsound.dll"},
      {L"C:\\WINDOWS\\system32\\drivers\\netbios.sys", L"C:\\WINDOWS", L"\\systemroot\\system32\\drivers\\netbios.sys"},
      {L"C:\\WINDOWS\\explorer.exe", L"C:\\WINDOWS", L"\\systemroot\\explorer.exe"},
      {L"c:\\windows\\System32\\MSgina.dll", L"C:\\WINDOWS", L"\\systemroot\\system32\\msgina.dll"},
      {L"C:\\Windows\\SysWOW64\\urlmon.dll", L"C:\\Windows\\", L"\\systemroot\\syswow64\\urlmon.dll"},
      {L"C:\\WINDOWS\\system32\\msiexec.exe ", L"C:\\WINDOWS", L"\\systemroot\\system32\\msiexec.exe "},
      // The Windows folder as another API spells it, the driver's folder in its own case.
      {L"C:\\Windows\\System32\\DRIVERS\\NetBios.sys", L"c:\\WINDOWS", L"\\systemroot\\system32\\drivers\\netbios.sys"},
      {L"c:\\windows\\system32\\msiexec.exe ", L"C:\\Windows\\", L"\\systemroot\\system32\\msiexec.exe "},
      // Not below the Windows folder: only lower case.
      {L"D:\\WINDOWS\\system32\\dsound.dll", L"C:\\WINDOWS", L"d:\\windows\\system32\\dsound.dll"},
      {L"C:\\WINDOWS2\\explorer.exe", L"C:\\WINDOWS", L"c:\\windows2\\explorer.exe"},
      {L"C:\\WINDOWS", L"C:\\WINDOWS", L"c:\\windows"},
      {L"X:\\A\\C:\\WINDOWS\\b", L"C:\\WINDOWS", L"x:\\a\\c:\\windows\\b"},  // only at the start
      {L"C:\\WINDOWS\\x.dll", L"", L"c:\\windows\\x.dll"},
      // Lower case is ASCII only: other letters stay as they are on both sides of the index.
      {L"C:\\WINDOWS\\\u00C4\u0411.dll", L"C:\\WINDOWS", L"\\systemroot\\\u00C4\u0411.dll"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.normalised, NormalizeIndexPath(row.path, row.windowsFolder));
}

TEST(IndexPath, KeyIsMd5OfUtf16Le) {
  // Expected digests computed apart from this code (Python: hashlib.md5(path.encode("utf-16-le"))).
  struct Row {
    const wchar_t* path;
    const char* md5;
  } rows[] = {
      {L"\\systemroot\\system32\\dsound.dll", "5beffeb1664bc2027491760395366d54"},
      {L"\\systemroot\\explorer.exe", "8a82d323106118d62dcac36e13d7ee8d"},
      {L"", "d41d8cd98f00b204e9800998ecf8427e"},
      {L"\U0001F600", "713b431f5caa0d142bea157989c96852"},  // a surrogate pair where wchar_t is 32 bits wide
  };
  for (const Row& row : rows) EXPECT_EQ(row.md5, RezIru::Md5Hex(IndexPathKey(row.path)));
}

TEST(IndexFile, WrittenRecordsAreFoundByBisection) {
  // Path keys chosen so that a signed byte comparison or an off-by-one in the bisection misses some.
  std::vector<IndexRecord> records;
  for (uint8_t first : {0xFF, 0x00, 0x80, 0x7F, 0x01, 0xFE, 0x81, 0x10, 0x20}) {
    records.push_back({Filled(first, 0x55), Filled(first, 0xAA)});
  }
  std::string bytes;
  ASSERT_TRUE(WriteIndex(records, &bytes));
  ASSERT_EQ(records.size() * kIndexRecordLength, bytes.size());
  for (size_t i = kIndexRecordLength; i < bytes.size(); i += kIndexRecordLength) {
    EXPECT_LT(std::memcmp(bytes.data() + i - kIndexRecordLength, bytes.data() + i, 16), 0) << "not sorted at " << i;
  }
  // Every record found, with every count of records from one up (odd and even bisection ranges).
  for (size_t count = 1; count <= records.size(); ++count) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* record = reinterpret_cast<const uint8_t*>(bytes.data()) + i * kIndexRecordLength;
      Md5Digest key, content{};
      std::memcpy(key.data(), record, 16);
      ASSERT_TRUE(LookupIndex(bytes.data(), count * kIndexRecordLength, key, &content)) << count << " " << i;
      EXPECT_EQ(Filled(key[0], 0xAA), content);
    }
  }
  // Misses: between, before and after the keys.
  for (const Md5Digest& key : {Filled(0x80, 0x54), Filled(0x00, 0x00), Filled(0xFF, 0xFF), Filled(0x50, 0x55)}) {
    Md5Digest content = Filled(1, 2);
    EXPECT_FALSE(LookupIndex(bytes.data(), bytes.size(), key, &content));
    EXPECT_EQ(Filled(1, 2), content);
  }
}

TEST(IndexFile, RealPathRoundTripAndTrailingBytes) {
  const Md5Digest dsound = IndexPathKey(NormalizeIndexPath(L"C:\\WINDOWS\\system32\\dsound.dll", L"C:\\WINDOWS"));
  const Md5Digest clean = FromHex("0123456789abcdef0123456789abcdef");
  std::string bytes;
  ASSERT_TRUE(WriteIndex({{IndexPathKey(L"\\systemroot\\explorer.exe"), Filled(9, 9)}, {dsound, clean}}, &bytes));
  Md5Digest content{};
  // The same file seen as "c:\windows\SYSTEM32\DSOUND.DLL" on another machine: the key matches.
  const Md5Digest other = IndexPathKey(NormalizeIndexPath(L"c:\\windows\\SYSTEM32\\DSOUND.DLL", L"C:\\Windows"));
  ASSERT_TRUE(LookupIndex(bytes.data(), bytes.size(), other, &content));
  EXPECT_EQ(clean, content);
  // Bytes beyond the last whole record are ignored, a cut record is not read, and nothing is found in nothing.
  std::string longer = bytes + std::string(31, '\xFF');
  EXPECT_TRUE(LookupIndex(longer.data(), longer.size(), dsound, &content));
  const bool inFirst = std::memcmp(bytes.data(), dsound.data(), 16) == 0;
  EXPECT_EQ(inFirst, LookupIndex(bytes.data(), bytes.size() - 1, dsound, &content));
  EXPECT_FALSE(LookupIndex(bytes.data(), 31, dsound, &content));
  EXPECT_FALSE(LookupIndex(nullptr, 0, dsound, &content));
}

TEST(IndexFile, RepeatsMergeAndConflictsAreRefused) {
  const Md5Digest path = Filled(3, 3);
  std::string bytes = "unchanged";
  ASSERT_TRUE(WriteIndex({{path, Filled(1, 1)}, {Filled(2, 2), Filled(4, 4)}, {path, Filled(1, 1)}}, &bytes));
  EXPECT_EQ(2 * kIndexRecordLength, bytes.size());
  bytes = "unchanged";
  EXPECT_FALSE(WriteIndex({{path, Filled(1, 1)}, {Filled(2, 2), Filled(4, 4)}, {path, Filled(1, 2)}}, &bytes));
  EXPECT_EQ("unchanged", bytes);
  ASSERT_TRUE(WriteIndex({}, &bytes));
  EXPECT_EQ("", bytes);
}

}  // namespace
}  // namespace sysfile
