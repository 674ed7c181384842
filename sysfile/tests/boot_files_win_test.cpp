// The boot configuration files on disk: what lands in the file after each add, what a reader takes from a file
// that lies about its size, and that a failed read or write leaves the file as it was.
#include "sysfile/boot_files_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/win/handle_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace sysfile {
namespace {

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A stored header with `count` and the given one-path records (already in stored form), all XOR 0x48.
std::string RawPathFile(uint32_t count, const std::vector<std::wstring>& paths) {
  std::vector<uint8_t> bytes = EncodeBootPaths(0x0A280105u, BootPathSet(paths.begin(), paths.end()));
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>((count >> (8 * i)) ^ 0x48);
  return AsString(bytes);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class BootFiles : public ::testing::Test {
protected:
  test::ScratchFolder scratch{L"tessaro_bootfiles_"};
  const std::wstring file = scratch.Path(kBootCleanConfig);
};

TEST_F(BootFiles, AddsStoreTheLowerCasedNtFormOnce) {
  BootPathSet paths = {L"left over"};
  EXPECT_EQ(ReadBootPaths(file, paths), kBootUnchanged);  // missing: starts empty
  EXPECT_TRUE(paths.empty());

  // Non-ASCII letters too: the system's conversion, as the driver compares.
  ASSERT_EQ(AddBootPath(L"C:\\WINDOWS\\system32\\WININET.dll", file), kBootAdded);
  ASSERT_EQ(AddBootPath(L"\\\\?\\D:\\Ärger\\ЖУК.SYS", file), kBootAdded);
  const BootPathSet expected = {L"\\??\\c:\\windows\\system32\\wininet.dll", L"\\??\\d:\\ärger\\жук.sys"};
  const std::string written = test::ReadFileBytes(file);
  EXPECT_EQ(written, AsString(EncodeBootPaths(GetVersion(), expected)));
  ASSERT_EQ(written.size(), 8u + 2 * 586u);
  EXPECT_EQ(ReadBootPaths(file, paths), kBootAdded);
  EXPECT_EQ(paths, expected);

  // The same files named in another case, or already in stored form: 1, and not a byte rewritten.
  for (const wchar_t* again : {L"c:\\windows\\SYSTEM32\\wininet.DLL", L"\\??\\D:\\ÄRGER\\жук.sys"}) {
    EXPECT_EQ(AddBootPath(again, file), kBootUnchanged);
    EXPECT_EQ(test::ReadFileBytes(file), written);
  }
  EXPECT_EQ(AddBootPath(L"", file), kBootUnchanged);
  EXPECT_EQ(test::ReadFileBytes(file), written);

  // Neither helper copy stays behind.
  EXPECT_FALSE(Exists(file + L".read"));
  EXPECT_FALSE(Exists(file + L".write"));
}

TEST_F(BootFiles, TooLongPathIsRefusedAndTheFileKept) {
  ASSERT_EQ(AddBootPath(L"C:\\a.dll", file), kBootAdded);
  const std::string before = test::ReadFileBytes(file);
  // With "\??\" in front: 260 characters, one more than a record holds. A cut would name another file.
  const std::wstring tooLong = L"C:\\" + std::wstring(249, L'x') + L".dll";
  EXPECT_EQ(AddBootPath(tooLong, file), kBootPathTooLong);
  EXPECT_EQ(AddBootPathPair(L"C:\\b.dll", tooLong, scratch.Path(kBootReplaceConfig)), kBootPathTooLong);
  EXPECT_EQ(test::ReadFileBytes(file), before);
  EXPECT_FALSE(Exists(scratch.Path(kBootReplaceConfig)));
  // One character less fits exactly.
  EXPECT_EQ(AddBootPath(L"C:\\" + std::wstring(248, L'x') + L".dll", file), kBootAdded);
}

TEST_F(BootFiles, StaleLongerWriteCopyIsCutToTheNewLength) {
  ASSERT_TRUE(test::WriteFileBytes(file + L".write", std::string(5 * 586 + 300, '\x5A')));
  ASSERT_EQ(AddBootPath(L"C:\\one.dll", file), kBootAdded);
  ASSERT_EQ(AddBootPath(L"C:\\two.dll", file), kBootAdded);
  const std::string written = test::ReadFileBytes(file);
  EXPECT_EQ(written.size(), 8u + 2 * 586u);
  EXPECT_EQ(written, AsString(EncodeBootPaths(GetVersion(), {L"\\??\\c:\\one.dll", L"\\??\\c:\\two.dll"})));
  EXPECT_FALSE(Exists(file + L".write"));
}

TEST_F(BootFiles, ReaderTakesOnlyTheRecordsTheFileHolds) {
  // The header claims 1000 records; two are there, and half a third.
  std::string raw = RawPathFile(1000, {L"\\??\\c:\\a.dll", L"\\??\\c:\\b.dll"});
  raw += std::string(300, '\x48');
  ASSERT_TRUE(test::WriteFileBytes(file, raw));
  BootPathSet paths;
  EXPECT_EQ(ReadBootPaths(file, paths), kBootAdded);
  EXPECT_EQ(paths, (BootPathSet{L"\\??\\c:\\a.dll", L"\\??\\c:\\b.dll"}));

  // An add writes what was read plus the new path, with a true count.
  ASSERT_EQ(AddBootPath(L"C:\\c.dll", file), kBootAdded);
  EXPECT_EQ(test::ReadFileBytes(file),
            AsString(EncodeBootPaths(GetVersion(), {L"\\??\\c:\\a.dll", L"\\??\\c:\\b.dll", L"\\??\\c:\\c.dll"})));

  // Shorter than a header: nothing in it, and it is the same as missing.
  ASSERT_TRUE(test::WriteFileBytes(file, std::string(7, '\x49')));
  paths = {L"left over"};
  EXPECT_EQ(ReadBootPaths(file, paths), kBootUnchanged);
  EXPECT_TRUE(paths.empty());
}

TEST_F(BootFiles, ReadErrorFailsTheAddAndKeepsTheFile) {
  ASSERT_EQ(AddBootPath(L"C:\\a.dll", file), kBootAdded);
  const std::string before = test::ReadFileBytes(file);
  {
    // Held open by someone who lets no one read it (the driver, another copy of the program).
    RezIru::FileHandle lock(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    BootPathSet paths = {L"\\??\\kept"};
    EXPECT_EQ(ReadBootPaths(file, paths), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(paths, BootPathSet{L"\\??\\kept"});
    // Starting empty here would write a file without a.dll.
    EXPECT_EQ(AddBootPath(L"C:\\b.dll", file), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(AddBootPathPair(L"C:\\b.dll", L"C:\\c.dll", file), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(test::ReadFileBytes(file), before);
  EXPECT_FALSE(Exists(file + L".write"));
}

TEST_F(BootFiles, FailedMoveDeletesTheWriteCopyAndKeepsTheTarget) {
  // A folder where the file should be: the final move cannot replace it.
  ASSERT_TRUE(CreateDirectoryW(file.c_str(), nullptr));
  EXPECT_TRUE(FAILED(WriteBootPaths(file, {L"\\??\\c:\\a.dll"})));
  EXPECT_FALSE(Exists(file + L".write"));
  EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
  // A folder is no missing file: the add fails instead of starting empty.
  EXPECT_TRUE(FAILED(AddBootPath(L"C:\\a.dll", file)));
}

TEST_F(BootFiles, PairsAreKeyedByTheSecondPath) {
  const std::wstring pairsFile = scratch.Path(kBootReplaceConfig);
  ASSERT_EQ(AddBootPathPair(L"C:\\Stage\\New.dll", L"C:\\Windows\\Old.dll", pairsFile), kBootAdded);
  ASSERT_EQ(AddBootPathPair(L"C:\\Stage\\b.dll", L"C:\\Windows\\b.dll", pairsFile), kBootAdded);
  const std::string written = test::ReadFileBytes(pairsFile);
  // Another first path for a second path already there changes nothing.
  EXPECT_EQ(AddBootPathPair(L"C:\\Elsewhere.dll", L"c:\\windows\\OLD.DLL", pairsFile), kBootUnchanged);
  EXPECT_EQ(AddBootPathPair(L"", L"C:\\x.dll", pairsFile), kBootUnchanged);
  EXPECT_EQ(test::ReadFileBytes(pairsFile), written);

  const BootPathPairs expected = {{L"\\??\\c:\\windows\\old.dll", L"\\??\\c:\\stage\\new.dll"},
                                  {L"\\??\\c:\\windows\\b.dll", L"\\??\\c:\\stage\\b.dll"}};
  EXPECT_EQ(written.size(), 8u + 2 * 1106u);
  EXPECT_EQ(written, AsString(EncodeBootPathPairs(GetVersion(), expected)));
  BootPathPairs pairs;
  EXPECT_EQ(ReadBootPathPairs(pairsFile, pairs), kBootAdded);
  EXPECT_EQ(pairs, expected);
  // The same pairs written whole come back the same.
  ASSERT_EQ(WriteBootPathPairs(pairsFile, pairs), S_OK);
  EXPECT_EQ(test::ReadFileBytes(pairsFile), written);
}

}  // namespace
}  // namespace sysfile
