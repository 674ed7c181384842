/*
 * Tests the desktop-item repairs against the live registry and profile folders. Each test tracks
 * the keys it touches with RegistryGuard and sets up a broken state. It then checks that Check
 * reports the problem, Fix clears it, and a second Check finds nothing. Tools.log output is
 * captured to verify what the Active Desktop and show-desktop checks write. CreateFolderBelow and
 * WriteResourceFile are tested directly, including a shell link that the system's own reader must
 * parse back.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "repair/desktop_items_win.h"
#include "repair/profile_folder.h"
#include "repair/tests/desktop_keys.h"
#include "repair/tests/registry_guard_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/tools_log_capture_win.h"

namespace {

using namespace test;  // the desktop keys


// Bytes of the eight Chinese characters that begin a blue-shadow line ("桌面图标蓝色阴影"): two each under code
// page 936 (the xp-chs prefix), one '?' each under 1252 (win7-enu). Any other code page means a broken prefix.
size_t ShadowWordBytes() {
  const UINT acp = GetACP();
  // Any other code page fails the test, but the function still returns 8.
  EXPECT_TRUE(acp == 936 || acp == 1252) << "code page " << acp;
  return acp == 936 ? 16 : 8;
}

OSVERSIONINFOW Version() {
  // The size goes in the first field, as GetVersionExW requires.
  OSVERSIONINFOW v = {sizeof v};
  GetVersionExW(&v);
  return v;
}

std::wstring QuickLaunch() {
  wchar_t appData[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  return std::wstring(appData) + L"\\Microsoft\\Internet Explorer\\Quick Launch";
}

std::string ResourceBytes(int id) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"bin");
  if (!res) return "";
  // A null module means the test executable itself, which is also the module WriteResourceFile
  // reads through GetModuleHandleW(nullptr).
  return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, res))), SizeofResource(nullptr, res));
}

TEST(FixNewFloder, OnlyTheExactHandlerTextIsHealthy) {
  test::RegistryGuard guard;
  guard.Track(HKEY_CLASSES_ROOT, kNewKey);
  // The comparison is exact: the all-lowercase CLSID and an empty default value both count as
  // broken, and only the mixed-case text is healthy.
  struct Row {
    const wchar_t* value;  // null: no key at all
    bool problem;
  } rows[] = {
      {nullptr, true},
      {L"{d969a300-e7ff-11d0-a93b-00a0c90f2719}", true},
      {L"", true},
      {L"{D969A300-E7FF-11d0-A93B-00A0C90F2719}", false},
  };
  for (const Row& r : rows) {
    // Each row starts with no key, so a key fixed by the previous row cannot carry over.
    SHDeleteKeyW(HKEY_CLASSES_ROOT, kNewKey);
    if (r.value) test::SetString(HKEY_CLASSES_ROOT, kNewKey, L"", r.value);
    CFixNewFloder item;
    EXPECT_EQ(item.Check() != FALSE, r.problem) << (r.value ? r.value : L"(missing)");
    // Healthy rows are not fixed; only rows that report a problem go through Fix and a second
    // Check.
    if (!r.problem) continue;
    EXPECT_TRUE(item.Fix());
    EXPECT_EQ(test::ValueOf(HKEY_CLASSES_ROOT, kNewKey, L""), L"sz:{D969A300-E7FF-11d0-A93B-00A0C90F2719}");
    EXPECT_FALSE(item.Check());
  }
}

class HiddenIconsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_guard.Track(HKEY_CURRENT_USER, kHide);
    m_guard.Track(HKEY_CURRENT_USER, kClassic);
    m_guard.Track(HKEY_CURRENT_USER, kNewPanel);
    // Deleting kHide clears both panels' values, which is the missing state the rows depend on.
    SHDeleteKeyW(HKEY_CURRENT_USER, kHide);
  }
  test::RegistryGuard m_guard;
};

TEST_F(HiddenIconsTest, IEIconStates) {
  const DWORD kMissing = 0xFFFFFFFF;
  struct Row {
    DWORD classic, newPanel;
    bool problem;
  } rows[] = {
      {kMissing, kMissing, true}, {0, 0, false}, {0, 1, true}, {1, 0, true}, {0, kMissing, true}, {2, 3, false},
  };
  for (const Row& r : rows) {
    SHDeleteKeyW(HKEY_CURRENT_USER, kHide);
    if (r.classic != kMissing) test::SetDword(HKEY_CURRENT_USER, kClassic, kIE, r.classic);
    if (r.newPanel != kMissing) test::SetDword(HKEY_CURRENT_USER, kNewPanel, kIE, r.newPanel);
    CShowIEIcon item;
    EXPECT_EQ(item.Check() != FALSE, r.problem) << r.classic << "/" << r.newPanel;
  }
  // A REG_SZ "0" is a problem even when the other panel holds DWORD 0.
  test::SetString(HKEY_CURRENT_USER, kClassic, kIE, L"0");  // not a DWORD
  test::SetDword(HKEY_CURRENT_USER, kNewPanel, kIE, 0);
  CShowIEIcon item;
  EXPECT_TRUE(item.Check());
  // The fix creates whatever is missing, so the problem does not come back next pass.
  SHDeleteKeyW(HKEY_CURRENT_USER, kHide);
  EXPECT_TRUE(item.Fix());
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kClassic, kIE), L"dword:0");
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kNewPanel, kIE), L"dword:0");
  EXPECT_FALSE(item.Check());
}

TEST_F(HiddenIconsTest, RecycleBinKeyMissingOrPresent) {
  std::wstring binKey = std::wstring(kNameSpace) + L"\\" + kBin;
  m_guard.Track(HKEY_LOCAL_MACHINE, binKey);
  // With the HKEY_LOCAL_MACHINE namespace key gone, Fix must recreate it and also set both hide
  // values for kBin to 0.
  SHDeleteKeyW(HKEY_LOCAL_MACHINE, binKey.c_str());
  CShowRecycleBinIcon item;
  EXPECT_TRUE(item.Check());
  EXPECT_TRUE(item.Fix());
  EXPECT_TRUE(test::KeyExists(HKEY_LOCAL_MACHINE, binKey));
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kClassic, kBin), L"dword:0");
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kNewPanel, kBin), L"dword:0");
  EXPECT_FALSE(item.Check());
}

class ActiveDesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const wchar_t* k : {kComponents, kAdvanced, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"})
      m_guard.Track(HKEY_CURRENT_USER, k);
    SHDeleteKeyW(HKEY_CURRENT_USER, kComponents);
    // The baseline is no Components key and ListviewShadow 1.
    test::SetDword(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow", 1);
  }
  std::string ToolsLogAdded() { return m_log.Added(); }
  test::RegistryGuard m_guard;
  test::ToolsLogCapture m_log;
};

TEST_F(ActiveDesktopTest, SignsAreLoggedByTheCheck) {
  CKillActiveDesktop item;
  test::SetDword(HKEY_CURRENT_USER, kComponents, L"GeneralFlags", 0);
  // GeneralFlags 0 together with ListviewShadow 1 is healthy, and the check logs nothing.
  EXPECT_FALSE(item.Check());
  EXPECT_EQ(ToolsLogAdded(), "");

  test::DeleteValue(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow");  // key present, value absent
  EXPECT_TRUE(item.Check());
  std::string added = ToolsLogAdded();
  EXPECT_NE(added.find("Advanced ListviewShadow \r\n"), std::string::npos);
  // The bytes are 78 ASCII bytes plus the Chinese words: 78 + 16 = 94 under code page 936, or 78 +
  // 8 = 86 under 1252.
  EXPECT_EQ(added.size(), 78u + ShadowWordBytes());  // 94 bytes under 936

  test::SetDword(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow", 1);
  test::SetDword(HKEY_CURRENT_USER, kComponents, L"GeneralFlags", 2);
  m_log.Mark();
  EXPECT_TRUE(item.Check());
  added = ToolsLogAdded();
  EXPECT_NE(added.find("Components GeneralFlags \r\n"), std::string::npos);
  // Only what follows Mark is counted: 72 + 16 = 88 under code page 936.
  EXPECT_EQ(added.size(), 72u + ShadowWordBytes());  // 88 bytes under 936
}

TEST_F(ActiveDesktopTest, FixClearsTheSignsAndFlagsOnlyConsecutiveComponents) {
  test::SetDword(HKEY_CURRENT_USER, kComponents, L"GeneralFlags", 2);
  test::DeleteValue(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow");
  // Sub-key 2 is missing, so the run of consecutive numbers stops at 1 and sub-key 3 keeps Flags
  // 0.
  for (int i : {0, 1, 3}) test::SetDword(HKEY_CURRENT_USER, std::wstring(kComponents) + L"\\" + std::to_wstring(i), L"Flags", 0);
  CKillActiveDesktop item;
  ASSERT_TRUE(item.Check());
  EXPECT_TRUE(item.Fix()) << "the Active Desktop object could not be created";
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kComponents, L"GeneralFlags"), L"dword:0");
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow"), L"dword:1");
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, std::wstring(kComponents) + L"\\0", L"Flags"), L"dword:2");
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, std::wstring(kComponents) + L"\\1", L"Flags"), L"dword:2");
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, std::wstring(kComponents) + L"\\3", L"Flags"), L"dword:0");
  EXPECT_FALSE(item.Check());
}

TEST(DisplayDesktopIcon, ShowDesktopFileByWindowsVersion) {
  std::wstring folder = QuickLaunch();
  std::wstring scf = folder + L"\\显示桌面.scf";
  OSVERSIONINFOW v = Version();
  CDisplayDesktopIcon item;
  // Only major version 5 reaches the restore; every other version expects both Check and Fix to
  // return false.
  if (v.dwMajorVersion != 5) {
    EXPECT_FALSE(item.Check()) << "only XP/2003 and Vista have a file to restore";
    EXPECT_FALSE(item.Fix());
    return;
  }
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  DeleteFileW(scf.c_str());
  test::ToolsLogCapture log;
  ASSERT_TRUE(item.Check());
  EXPECT_TRUE(item.Fix());
  EXPECT_EQ(test::ReadFileBytes(scf), ResourceBytes(kShowDesktopScfResource));
  EXPECT_FALSE(item.Check());
  std::string added = log.Added();
  // The check's log line ends in CRLF and names the Quick Launch path.
  EXPECT_EQ(added.substr(added.size() - 2), "\r\n");
  EXPECT_NE(added.find("Quick Launch\\"), std::string::npos) << added;
  DeleteFileW(scf.c_str());

  // Every new profile lacks the Quick Launch folder, and malware deletes it: the fix makes the missing folders
  // (here from "Internet Explorer" down) and places the file.
  std::wstring ie = folder.substr(0, folder.find_last_of(L'\\'));
  std::wstring ieAway = ie + L".away";
  ASSERT_TRUE(MoveFileW(ie.c_str(), ieAway.c_str()));
  EXPECT_TRUE(item.Check());
  EXPECT_TRUE(item.Fix());
  EXPECT_EQ(test::ReadFileBytes(scf), ResourceBytes(kShowDesktopScfResource));
  EXPECT_FALSE(item.Check());
  // The recreated tree is removed before the original folder is moved back into place.
  test::RemoveTree(ie);
  ASSERT_TRUE(MoveFileW(ieAway.c_str(), ie.c_str()));

  // A real write failure still fails, and takes nothing: a file stands where the folder belongs.
  std::wstring away = folder + L".away";
  ASSERT_TRUE(MoveFileW(folder.c_str(), away.c_str()));
  // A plain file with the folder's name makes Fix fail, and the file's contents must stay as
  // written.
  test::WriteFileBytes(folder, "not a folder");
  EXPECT_TRUE(item.Check());
  EXPECT_FALSE(item.Fix());
  EXPECT_EQ(test::ReadFileBytes(folder), "not a folder");
  DeleteFileW(folder.c_str());
  MoveFileW(away.c_str(), folder.c_str());
}

TEST(CreateFolderBelow, MakesTheMissingLevelsButNeverTheBase) {
  test::ScratchFolder scratch(L"tessaro_folder_below_");
  test::WriteFileBytes(scratch.Path(L"file"), "a file");
  // The rows run in order on one scratch folder: the second row finds a\b\c already made by the
  // first, "file\y" cannot be made below a file, and "..\escaped" leaves its base and must create
  // nothing.
  struct Row {
    const wchar_t* base;  // below the scratch folder
    const wchar_t* relative;
    bool made;
    const wchar_t* mustNotExist;  // below the scratch folder; null: nothing
  } rows[] = {
      {L"", L"a\\b\\c", true, nullptr},
      {L"", L"a\\b\\c", true, nullptr},  // all there already
      {L"gone", L"x\\y", false, L"gone"},  // a missing base is not made up
      {L"", L"file\\y", false, L"file\\y"},
      {L"a", L"..\\escaped", false, L"escaped"},
  };
  for (const Row& r : rows) {
    // An empty base means the scratch folder itself.
    std::wstring base = r.base[0] ? scratch.Path(r.base) : scratch.Folder();
    EXPECT_EQ(CreateFolderBelow(base, r.relative), r.made) << r.relative;
    if (r.made) {
      EXPECT_EQ(GetFileAttributesW((base + L"\\" + r.relative).c_str()), DWORD{FILE_ATTRIBUTE_DIRECTORY});
    }
    if (r.mustNotExist) {
      EXPECT_EQ(GetFileAttributesW(scratch.Path(r.mustNotExist).c_str()), INVALID_FILE_ATTRIBUTES) << r.relative;
    }
  }
  // The file that blocked "file\y" keeps its bytes.
  EXPECT_EQ(test::ReadFileBytes(scratch.Path(L"file")), "a file");
}

TEST(ShowDesktopResources, ExactFilesAndTheLinkParsesBack) {
  std::string scf = ResourceBytes(kShowDesktopScfResource);
  EXPECT_EQ(scf, "[Shell]\r\nCommand=2\r\nIconFile=explorer.exe,3\r\n[Taskbar]\r\nCommand=ToggleDesktop\r\n");
  // 79 bytes: 9 + 11 + 25 + 11 + 23 for the five CRLF-terminated lines.
  EXPECT_EQ(scf.size(), 79u);
  ASSERT_EQ(ResourceBytes(kShowDesktopLnkResource).size(), 258u);

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring lnk = std::wstring(temp) + L"Shows Desktop.lnk";
  ASSERT_TRUE(WriteResourceFile(kShowDesktopLnkResource, lnk.c_str()));

  // The system's own shell-link reader must take it.
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  EXPECT_EQ(file->Load(lnk.c_str(), STGM_READ), S_OK);
  wchar_t text[MAX_PATH] = {};
  int index = 0;
  EXPECT_EQ(link->GetIconLocation(text, MAX_PATH, &index), S_OK);
  EXPECT_STREQ(text, L"%SystemRoot%\\system32\\imageres.dll");
  EXPECT_EQ(index, -110);
  EXPECT_EQ(link->GetDescription(text, MAX_PATH), S_OK);
  EXPECT_STREQ(text, L"@%SystemRoot%\\system32\\shell32.dll,-10113");
  int show = 0;
  EXPECT_EQ(link->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOWNORMAL);
  PIDLIST_ABSOLUTE pidl = nullptr;
  EXPECT_EQ(link->GetIDList(&pidl), S_OK);
  ASSERT_NE(pidl, nullptr);
  // 22 is one 20-byte item plus the 2-byte zero terminator.
  EXPECT_EQ(ILGetSize(pidl), 22u);  // one 20-byte root item and the terminator
  const BYTE* item = reinterpret_cast<const BYTE*>(pidl);
  // Byte 2 follows the item's 2-byte size field; 0x1F marks a root item, whose CLSID starts at
  // byte 4.
  EXPECT_EQ(item[2], 0x1F);
  const CLSID showDesktop = {0x3080F90D, 0xD7AD, 0x11D9, {0xBD, 0x98, 0x00, 0x00, 0x94, 0x7B, 0x02, 0x57}};
  EXPECT_EQ(memcmp(item + 4, &showDesktop, sizeof showDesktop), 0);
  CoTaskMemFree(pidl);
  file->Release();
  link->Release();
  CoUninitialize();
  DeleteFileW(lnk.c_str());

  // A missing parent folder makes CreateFileW fail; WriteResourceFile creates no folders.
  EXPECT_FALSE(WriteResourceFile(kShowDesktopScfResource, L"C:\\no\\such\\folder\\x.scf"));
}

}  // namespace
