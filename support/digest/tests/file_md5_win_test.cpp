// The file digest: the same MD5 as the in-memory one over files around the read block's size, and failures
// that leave the outputs alone.
#include "support/digest/file_md5_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

// Gives deterministic bytes; the i / 251 term shifts the 256-byte cycle of i * 131 so that later
// blocks differ from earlier ones.
std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

TEST(FileMd5, MatchesTheDigestOfTheBytesAcrossBlockBoundaries) {
  test::ScratchFolder scratch(L"tessaro_filemd5_");
  const size_t block = RezIru::kFileMd5Block;
  // The lengths sit around the block edge: empty, one byte, one short of a block, exactly one
  // block, one past a block, and several blocks with a partial tail. Each one ends the read loop
  // differently.
  for (size_t length : {size_t{0}, size_t{1}, block - 1, block, block + 1, 3 * block + 17}) {
    const std::string bytes = Pattern(length);
    const std::wstring path = scratch.Path((L"f" + std::to_wstring(length)).c_str());
    ASSERT_TRUE(test::WriteFileBytes(path, bytes));
    const std::string hex = RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size()));
    std::wstring md5;
    // The preset 12345 matches none of the lengths, so the check below proves that size is written
    // rather than left stale.
    ULONGLONG size = 12345;
    ASSERT_EQ(RezIru::FileMd5(path, &md5, &size), S_OK) << length;
    EXPECT_EQ(md5, std::wstring(hex.begin(), hex.end())) << length;
    EXPECT_EQ(size, length);
    // A small caller buffer reads in many steps and must give the same digest.
    std::vector<char> small(7);
    std::wstring again;
    ASSERT_EQ(RezIru::FileMd5(path, small, &again), S_OK);
    EXPECT_EQ(again, md5) << length;
  }
  std::wstring empty;
  // f0 is the empty file written in the loop, so this compares against the known MD5 of empty
  // input.
  ASSERT_EQ(RezIru::FileMd5(scratch.Path(L"f0"), &empty), S_OK);
  EXPECT_EQ(empty, L"d41d8cd98f00b204e9800998ecf8427e");
}

TEST(FileMd5, FailuresLeaveTheOutputsAlone) {
  test::ScratchFolder scratch(L"tessaro_filemd5_");
  std::wstring md5 = L"untouched";
  ULONGLONG size = 7;
  EXPECT_EQ(RezIru::FileMd5(scratch.Path(L"missing"), &md5, &size), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RezIru::FileMd5(scratch.Folder(), &md5, &size), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
      << "a folder is no file";
  std::vector<char> none;
  ASSERT_TRUE(test::WriteFileBytes(scratch.Path(L"x"), "x"));
  // An empty buffer is refused before the file is opened, so md5 and size keep their preset
  // values, which the next two lines check.
  EXPECT_EQ(RezIru::FileMd5(scratch.Path(L"x"), none, &md5, &size), E_INVALIDARG);
  EXPECT_EQ(md5, L"untouched");
  EXPECT_EQ(size, 7u);
}

}  // namespace
