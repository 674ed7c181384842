// The installed versions of the three games, each from where the game itself records it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config_fix/game_file_win.h"
#include "config_fix/game_version_win.h"
#include "config_fix/tests/game_fixture_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/tools_log_capture_win.h"

namespace {

// Reinterprets the wide characters' bytes as they lie in memory; with the 2-byte little-endian
// wchar_t of Windows, this is UTF-16LE, and the byte-order mark is included when the text starts
// with U+FEFF.
std::string Utf16(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(GameVersion, CrossfireReadsTheFirstLineOfVersionDat) {
  const struct {
    const char* why;
    std::string bytes;
    bool ok;
    std::wstring version;
  } rows[] = {
      {"with a byte-order mark", Utf16(L"\xFEFF" L"3.0.1.410\r\n2\r\n"), true, L"3.0.1.410"},
      {"without one", Utf16(L"3.0.1.420\n"), true, L"3.0.1.420"},
      {"no line end", Utf16(L"3.0.1.430"), true, L"3.0.1.430"},
      {"an empty first line", Utf16(L"\xFEFF\r\n3.0.1.410"), false, L""},
      {"empty", std::string(), false, L""},
  };
  // Each row gets its own scratch folder, so a version.dat from an earlier row never shows
  // through.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    test::ScratchFolder folder;
    ASSERT_TRUE(test::PutFileBytes(folder.Folder() + L"\\version.dat", row.bytes));
    // Preset so that a row expecting a version proves the call wrote it.
    std::wstring version = L"unset";
    EXPECT_EQ(gamefix::ReadInstalledVersion(gamefix::kCrossfire, folder.Folder(), &version), row.ok);
    if (row.ok) {
      EXPECT_EQ(version, row.version);
    }
  }
  // A folder without version.dat fails too.
  test::ScratchFolder none;
  std::wstring version;
  EXPECT_FALSE(gamefix::ReadInstalledVersion(gamefix::kCrossfire, none.Folder(), &version));
}

TEST(GameVersion, CsolReadsItsBuildNumberAndLogsWhenThereIsNone) {
  test::ToolsLogCapture log;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::PutFileBytes(folder.Folder() + L"\\HShield\\bldinfo.ini", "[Build]\r\nBuildNumber=1201\r\n"));
  std::wstring version;
  EXPECT_TRUE(gamefix::ReadInstalledVersion(gamefix::kCsol, folder.Folder(), &version));
  EXPECT_EQ(version, L"1201");
  EXPECT_TRUE(log.Added().empty());

  // Rewrites the same file with a [Build] section that has no BuildNumber: the read is refused,
  // and the message lands in Tools.log in the ANSI code page, hence Ansi.
  ASSERT_TRUE(test::PutFileBytes(folder.Folder() + L"\\HShield\\bldinfo.ini", "[Build]\r\nDate=2010\r\n"));
  EXPECT_FALSE(gamefix::ReadInstalledVersion(gamefix::kCsol, folder.Folder(), &version));
  EXPECT_EQ(log.Added(), test::Ansi(L"\r\ncsol没有知道版本信息 bldinfo.ini文件\r\n"));
}

// A 64-bit build means 64-bit Windows; a 32-bit build asks whether it runs under WOW64, and a
// failed query counts as 32-bit.
bool Is64BitWindows() {
#ifdef _WIN64
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

TEST(GameVersion, DnfReadsItsUninstallEntryInThe32BitView) {
  const wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DNF";
  std::wstring version = L"unset";
  // With no uninstall entry, the call still succeeds and yields an empty version.
  EXPECT_TRUE(gamefix::ReadInstalledVersion(gamefix::kDnf, L"", &version));
  EXPECT_EQ(version, L"");  // no entry: no version, which no list matches
  {
    // Scoped so that the entry and its key are removed before the 64-bit case runs.
    test::SeededValue entry(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY, L"DisplayVersion", L"1.200.5.0");
    EXPECT_TRUE(gamefix::ReadInstalledVersion(gamefix::kDnf, L"", &version));
    EXPECT_EQ(version, L"1.200.5.0");
  }
  if (Is64BitWindows()) {  // 32-bit Windows has one view only
    // A value only in the 64-bit view is not read: the version stays empty, so the lookup uses the
    // 32-bit view alone.
    test::SeededValue native(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY, L"DisplayVersion", L"1.200.6.0");
    EXPECT_TRUE(gamefix::ReadInstalledVersion(gamefix::kDnf, L"", &version));
    EXPECT_EQ(version, L"");
  }
}

}  // namespace
