// The path functions that ask Windows, on the prefix's real folders and a scratch folder with long names.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "support/path_win.h"

namespace RezIru {
namespace {

// The zeroed buffer turns a failed call into empty text.
std::wstring WindowsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  GetWindowsDirectoryW(buffer, MAX_PATH);
  return buffer;
}

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH] = {};
  GetSystemDirectoryW(buffer, MAX_PATH);
  return buffer;
}

// GetShortPathNameW returns 0 on failure and the needed size when the buffer is too small; both
// give empty text, which callers test for.
std::wstring ShortForm(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring LongForm(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetLongPathNameW(path.c_str(), buffer, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// A scratch folder with long names: "<temp>\Tessaro Long Folder <pid>\Second Long Name\Mixed Case File.Txt".
class LongNames : public testing::Test {
protected:
  // The temp path goes through LongForm first, so that base_, folder_ and file_ hold long names
  // for comparison after short names are resolved. The process id keeps concurrent runs apart, and
  // CREATE_NEW fails if the file is already there.
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    base_ = LongForm(temp) + L"Tessaro Long Folder " + std::to_wstring(GetCurrentProcessId());
    folder_ = base_ + L"\\Second Long Name";
    file_ = folder_ + L"\\Mixed Case File.Txt";
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    HANDLE h = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
  }
  // Removal runs in reverse order of creation, since a folder must be empty to be removed. The
  // variable set by some tests is cleared here.
  void TearDown() override {
    DeleteFileW(file_.c_str());
    RemoveDirectoryW(folder_.c_str());
    RemoveDirectoryW(base_.c_str());
    SetEnvironmentVariableW(L"TESSARO_TEST_BASE", nullptr);
  }

  std::wstring base_, folder_, file_;
};

TEST(PathWin, MapKernelPrefix) {
  const std::wstring sys = SystemFolder(), win = WindowsFolder();
  struct Row {
    std::wstring path;
    unsigned rules;
    bool mapped;
    std::wstring result;
  } rows[] = {
      {L"System32\\drivers\\vlbc.sys", kAllKernelPrefixes, true, sys + L"\\drivers\\vlbc.sys"},
      {L"\\SystemRoot\\System32\\drivers\\vlbc.sys", kAllKernelPrefixes, true,
       win + L"\\System32\\drivers\\vlbc.sys"},
      {L"\\??\\C:\\windows\\explorer.exe", kAllKernelPrefixes, true, L"C:\\windows\\explorer.exe"},
      {L"\\??\\C:\\windows\\explorer.exe", kSystem32Prefix | kSystemRootPrefix, false,
       L"\\??\\C:\\windows\\explorer.exe"},
      {L"C:\\windows\\System32\\x.dll", kAllKernelPrefixes, false, L"C:\\windows\\System32\\x.dll"},
      // Far past 260 characters: mapped whole.
      {L"\\SystemRoot\\" + std::wstring(5000, L'a'), kAllKernelPrefixes, true, win + L"\\" + std::wstring(5000, L'a')},
      // A result of exactly 32767 characters fits; one more does not, and the path stays as it was.
      {L"\\SystemRoot\\" + std::wstring(kMaxPathCount - win.size() - 1, L'a'), kAllKernelPrefixes, true,
       win + L"\\" + std::wstring(kMaxPathCount - win.size() - 1, L'a')},
      {L"\\SystemRoot\\" + std::wstring(kMaxPathCount - win.size(), L'a'), kAllKernelPrefixes, false,
       L"\\SystemRoot\\" + std::wstring(kMaxPathCount - win.size(), L'a')},
  };
  for (const Row& r : rows) {
    std::wstring path = r.path;
    EXPECT_EQ(r.mapped, MapKernelPrefix(path, r.rules)) << r.path.substr(0, 40);
    // Uses == instead of EXPECT_EQ, so that a failure prints only the first 60 characters of paths
    // thousands long.
    EXPECT_TRUE(r.result == path) << r.path.substr(0, 40) << L" gave " << path.substr(0, 60);
  }
}

// The server need not exist: a UNC path still gets the "\\?\UNC\" form, and a second call leaves
// it unchanged.
TEST(PathWin, ToLongPathFormOfUncPathTwice) {
  std::wstring path = L"\\\\server\\share\\dir\\file.txt";
  ToLongPathForm(path);
  EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\dir\\file.txt", path);
  ToLongPathForm(path);
  EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\dir\\file.txt", path);
}

TEST_F(LongNames, ToLongPathFormResolvesShortNames) {
  std::wstring path = ShortForm(file_);
  // Without a tilde the file system gave no short name, and the test would prove nothing.
  ASSERT_NE(std::wstring::npos, path.find(L'~')) << path;
  ToLongPathForm(path);
  EXPECT_EQ(L"\\\\?\\" + file_, path);
  ToLongPathForm(path);
  EXPECT_EQ(L"\\\\?\\" + file_, path);

  // A missing file keeps its text.
  path = base_ + L"\\Not Here.txt";
  // Resolving a missing file fails, yet the long prefix is added and the rest of the text kept.
  ToLongPathForm(path);
  EXPECT_EQ(L"\\\\?\\" + base_ + L"\\Not Here.txt", path);
}

TEST_F(LongNames, NormalizePathExpandsMapsLengthensAndLowers) {
  // Wine hashes short names: the 8.3 form comes from the file system, not from a guess.
  std::wstring shortFolder = ShortForm(folder_);
  ASSERT_FALSE(shortFolder.empty());
  const std::wstring shortName = FindFileName(shortFolder.c_str());
  ASSERT_NE(std::wstring::npos, shortName.find(L'~')) << shortName;
  ASSERT_TRUE(SetEnvironmentVariableW(L"TESSARO_TEST_BASE", base_.c_str()));

  struct Row {
    std::wstring path;
    std::wstring normal;
  } rows[] = {
      {L"%TESSARO_TEST_BASE%\\" + shortName + L"\\Mixed Case File.Txt", L"\\\\?\\" + file_},
      {L"\\??\\" + base_ + L"\\" + shortName + L"\\MIXED CASE FILE.TXT", L"\\\\?\\" + file_},
      {L"\\\\?\\" + file_, L"\\\\?\\" + file_},
      {L"\\\\Server\\Share\\A~1\\File", L"\\\\?\\UNC\\Server\\Share\\A~1\\File"},
  };
  for (Row& r : rows) {
    std::wstring path = r.path;
    NormalizePath(path);
    // Expected text is lowered here, since file_ keeps the mixed-case names given in SetUp.
    LowerAsciiLetters(r.normal);
    EXPECT_EQ(r.normal, path) << r.path;
  }
  std::wstring empty;
  NormalizePath(empty);
  EXPECT_EQ(L"", empty);
}

TEST_F(LongNames, FailuresLeaveThePathUnchanged) {
  std::wstring missing = ShortForm(folder_) + L"\\Not Here.txt";
  // On failure the Win32 error comes back as an HRESULT and the text is kept; on success the short
  // names are replaced by file_.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), GetLongPath(missing));
  EXPECT_EQ(ShortForm(folder_) + L"\\Not Here.txt", missing);

  std::wstring shortFile = ShortForm(file_);
  EXPECT_EQ(S_OK, GetLongPath(shortFile));
  EXPECT_EQ(file_, shortFile);

  // An expansion past 32771 characters is refused.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TESSARO_TEST_BASE", std::wstring(20000, L'x').c_str()));
  std::wstring twice = L"%TESSARO_TEST_BASE%%TESSARO_TEST_BASE%";
  EXPECT_FALSE(ExpandEnvironment(twice));
  EXPECT_EQ(L"%TESSARO_TEST_BASE%%TESSARO_TEST_BASE%", twice);
  std::wstring once = L"%TESSARO_TEST_BASE%\\y";
  EXPECT_TRUE(ExpandEnvironment(once));
  EXPECT_TRUE(once == std::wstring(20000, L'x') + L"\\y") << once.size();
}

TEST_F(LongNames, GetFullPathAndExistence) {
  // ".." climbs from folder_ to base_, and "." is dropped, giving file_ exactly.
  ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
  std::wstring path = L"..\\Second Long Name\\.\\Mixed Case File.Txt";
  EXPECT_EQ(S_OK, GetFullPath(path));
  EXPECT_EQ(file_, path);
  // Moves the current directory off folder_, which TearDown must remove.
  SetCurrentDirectoryW(WindowsFolder().c_str());  // so that the folder can be removed

  struct Row {
    std::wstring path;
    bool exists, directory;
  } rows[] = {
      {base_, true, true},
      {file_, true, false},
      {base_ + L"\\Not Here", false, false},
      {L"\\\\server", false, false},  // a server alone is no folder, and is not asked for
  };
  // Each path is checked for both existence and being a folder; a server alone answers false to
  // both.
  for (const Row& r : rows) {
    EXPECT_EQ(r.exists, FileExists(r.path.c_str())) << r.path;
    EXPECT_EQ(r.directory, IsDirectory(r.path.c_str())) << r.path;
  }
}

}  // namespace
}  // namespace RezIru
