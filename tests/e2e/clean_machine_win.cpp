/*
 * Puts the machine in the state where a first-aid pass finds nothing, and undoes it when the
 * object is destroyed. Prepare registers each registry key with m_registry before it writes or
 * deletes a value there, reads the written values back, and ends by calling PrepareQuickLaunch.
 * PrepareQuickLaunch makes the Quick Launch folders and the Show Desktop file only on major
 * version 5. Only the folders and file made here are recorded, so the destructor removes those and
 * leaves the machine's own.
 */
#include "tests/e2e/clean_machine_win.h"

#include <windows.h>
#include <shlobj.h>

#include "repair/tests/desktop_keys.h"
#include "support/win/handle_win.h"

namespace test {

namespace {

constexpr wchar_t kNewHandler[] = L"{D969A300-E7FF-11d0-A93B-00A0C90F2719}";
constexpr wchar_t kSystemPolicies[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr wchar_t kExplorerPolicies[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

// The Show Desktop item as XP writes it: a shell command file.
constexpr char kShowDesktopScf[] =
    "[Shell]\r\nCommand=2\r\nIconFile=explorer.exe,3\r\n[Taskbar]\r\nCommand=ToggleDesktop\r\n";

// Text before the last backslash, so "A\\B\\C" gives "A\\B"; with no backslash rfind yields npos
// and the whole path comes back.
std::wstring Parent(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

}  // namespace

CleanMachine::~CleanMachine() {
  if (!m_madeFile.empty()) DeleteFileW(m_madeFile.c_str());
  // Innermost folder first: RemoveDirectoryW fails on a folder that still holds the next level.
  for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it) RemoveDirectoryW(it->c_str());
  // m_registry puts the keys back as it goes.
}

::testing::AssertionResult CleanMachine::Prepare() {
  // Every level of a key that may be made is tracked, so that one made here is deleted again.
  const std::wstring newKey = kNewKey;
  // Levels from three above the key down to the key itself are tracked before SetString, so any of
  // them that SetString creates is known and deleted again.
  for (const std::wstring& path : {Parent(Parent(Parent(newKey))), Parent(Parent(newKey)), Parent(newKey), newKey})
    m_registry.Track(HKEY_CLASSES_ROOT, path);
  SetString(HKEY_CLASSES_ROOT, newKey, nullptr, kNewHandler);

  for (const wchar_t* path : {kHide, kClassic, kNewPanel}) m_registry.Track(HKEY_CURRENT_USER, path);
  SetDword(HKEY_CURRENT_USER, kClassic, kIE, 0);
  SetDword(HKEY_CURRENT_USER, kNewPanel, kIE, 0);

  const std::wstring binKey = std::wstring(kNameSpace) + L"\\" + kBin;
  for (const std::wstring& path : {std::wstring(kNameSpace), binKey}) m_registry.Track(HKEY_LOCAL_MACHINE, path);
  // Written only when missing, so an existing key and its name are kept as they are.
  if (!KeyExists(HKEY_LOCAL_MACHINE, binKey)) SetString(HKEY_LOCAL_MACHINE, binKey, nullptr, L"Recycle Bin");

  m_registry.Track(HKEY_CURRENT_USER, kAdvanced);
  SetDword(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow", 1);
  m_registry.Track(HKEY_CURRENT_USER, kComponents);
  // Set only when the key exists: tracking alone leaves a missing key missing, which already keeps
  // the flags from being 2.
  if (KeyExists(HKEY_CURRENT_USER, kComponents)) SetDword(HKEY_CURRENT_USER, kComponents, L"GeneralFlags", 0);

  for (const wchar_t* path : {kSystemPolicies, kExplorerPolicies}) m_registry.Track(HKEY_CURRENT_USER, path);
  DeleteValue(HKEY_CURRENT_USER, kSystemPolicies, L"DisableRegistryTools");
  DeleteValue(HKEY_CURRENT_USER, kSystemPolicies, L"DisableCMD");
  DeleteValue(HKEY_CURRENT_USER, kExplorerPolicies, L"NoFolderOptions");

  const struct {
    const char* what;
    std::wstring value, expected;
  } written[] = {
      {"the New menu handler", ValueOf(HKEY_CLASSES_ROOT, newKey, L""), std::wstring(L"sz:") + kNewHandler},
      {"ClassicStartMenu's IE icon", ValueOf(HKEY_CURRENT_USER, kClassic, kIE), L"dword:0"},
      {"NewStartPanel's IE icon", ValueOf(HKEY_CURRENT_USER, kNewPanel, kIE), L"dword:0"},
      {"ListviewShadow", ValueOf(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow"), L"dword:1"}};
  // ValueOf gives "type:value" text; the first mismatch names the value that did not take.
  for (const auto& w : written)
    if (w.value != w.expected) return ::testing::AssertionFailure() << "not written: " << w.what;
  if (!KeyExists(HKEY_LOCAL_MACHINE, binKey)) return ::testing::AssertionFailure() << "no Recycle Bin key";
  return PrepareQuickLaunch();
}

::testing::AssertionResult CleanMachine::PrepareQuickLaunch() {
  OSVERSIONINFOW version = {sizeof version};
  if (!GetVersionExW(&version)) return ::testing::AssertionFailure() << "GetVersionEx: " << GetLastError();
  // 6.1 and above succeed with no file; 6.0 falls to the next check and fails, since only major 5
  // gets an item.
  if (version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion > 0))
    return ::testing::AssertionSuccess();  // Windows 7 and later have the Show Desktop item built in
  if (version.dwMajorVersion != 5)
    return ::testing::AssertionFailure() << "no Show Desktop item prepared for Windows " << version.dwMajorVersion
                                         << "." << version.dwMinorVersion;

  wchar_t appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
    return ::testing::AssertionFailure() << "no application data folder";
  std::wstring folder = appData;
  for (const wchar_t* level : {L"Microsoft", L"Internet Explorer", L"Quick Launch"}) {
    folder += std::wstring(L"\\") + level;
    // Recorded only when this call made the folder, so m_madeFolders stays outermost first and an
    // existing level is left in place.
    if (CreateDirectoryW(folder.c_str(), nullptr)) m_madeFolders.push_back(folder);
    else if (GetLastError() != ERROR_ALREADY_EXISTS)
      return ::testing::AssertionFailure() << "cannot make the Quick Launch folder: " << GetLastError();
  }
  const std::wstring file = folder + L"\\显示桌面.scf";
  RezIru::FileHandle f(
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) {
    // CREATE_NEW fails on an existing file, so the machine's own item is neither overwritten nor
    // recorded for deletion.
    if (GetLastError() == ERROR_FILE_EXISTS) return ::testing::AssertionSuccess();  // the machine's own, kept
    return ::testing::AssertionFailure() << "cannot write the Show Desktop item: " << GetLastError();
  }
  // Recorded before writing, so a failed or short write still has the file deleted by the
  // destructor.
  m_madeFile = file;
  DWORD written = 0;
  // The size minus one leaves out the string's terminating NUL.
  BOOL ok = WriteFile(f.get(), kShowDesktopScf, sizeof kShowDesktopScf - 1, &written, nullptr);
  if (!ok || written != sizeof kShowDesktopScf - 1)
    return ::testing::AssertionFailure() << "cannot write the Show Desktop item";
  return ::testing::AssertionSuccess();
}

}  // namespace test
