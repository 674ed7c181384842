/*
 * Saves, and later puts back, the machine state that the whole-program tests change: the bytes of
 * every examined system file and the driver services a run may add, plus input-method,
 * keyboard-layout and Winlogon registry settings. ExaminedFilesKeeper takes its snapshot in the
 * constructor and restores it in the destructor, so one object spans one test. HealthySettings
 * hands the CTF and layout keys to its RegistryGuard member before Prepare writes them. It saves
 * the Winlogon values itself, because they are opened in the 64-bit view. On major version 5 or
 * lower it copies a program to system32\ctfmon.exe and starts it, and its destructor restores
 * Winlogon, ends every ctfmon.exe and deletes the copy.
 */
#include "tests/e2e/system_settings_win.h"

#include <tlhelp32.h>

#include <algorithm>

#include "sysfile/name_lists.h"
#include "tests/e2e/online_pass_win.h"
#include "tests/win/file_bytes_win.h"

namespace test {

namespace {

const wchar_t kWinlogon[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const wchar_t kPreload[] = L"Keyboard Layout\\Preload";
// Ends in a backslash so that a layout id such as layouts[i] can be appended directly, as in
// Prepare.
const wchar_t kLayouts[] = L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\";

// Builds full paths from the three name lists, for example SystemFolder() + "\\drivers\\" + name
// for a driver. Only the first occurrence of a path is kept, so each file gets exactly one Kept
// entry.
std::vector<std::wstring> ExaminedPaths() {
  std::vector<std::wstring> paths;
  const auto add = [&](const std::wstring& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  };
  for (const wchar_t* name : sysfile::SystemFolderNames()) add(SystemFolder() + L"\\" + name);
  for (const wchar_t* name : sysfile::DriverFolderNames()) add(SystemFolder() + L"\\drivers\\" + name);
  for (const wchar_t* name : sysfile::WindowsFolderNames()) add(WindowsFolder() + L"\\" + name);
  return paths;
}

// Any failure, whether opening the manager or opening the service, reports the service as absent.
// The handles are closed before returning, so only the null test on the service handle carries the
// result.
bool ServiceExists(const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

// Opens the service with DELETE access only. Every failure is ignored, because this runs from a
// destructor.
void DeleteServiceNamed(const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceW(manager, name.c_str(), DELETE)) {
    DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// Compares executable names without regard to case. It waits up to 5 seconds for each terminated
// process, so the image is no longer running when the destructor then deletes the copied file.
void EndProcessesNamed(const wchar_t* exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  // Process32FirstW requires dwSize to be set, and it is the first member of the structure.
  PROCESSENTRY32W entry = {sizeof entry};
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, exeName) != 0) continue;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

// Winlogon is not shared between the two registry views of 64-bit Windows: logon reads the 64-bit one.
HKEY OpenWinlogon(REGSAM access) {
  // Returns null on any failure. A non-null key must be closed by the caller with RegCloseKey.
  HKEY key = nullptr;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinlogon, 0, access | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS ? key
                                                                                                       : nullptr;
}

}  // namespace

// Records for each path whether it exists and, if it does, its bytes. It also records each driver
// name that has no service yet, so the destructor deletes only services that appeared during the
// test.
ExaminedFilesKeeper::ExaminedFilesKeeper() {
  for (const std::wstring& path : ExaminedPaths()) {
    // A missing file keeps an empty bytes string, and existed=false makes the destructor delete it
    // rather than write it.
    Kept kept{path, std::string(), GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES};
    if (kept.existed) kept.bytes = ReadFileBytes(path);
    m_kept.push_back(kept);
  }
  for (const wchar_t* name : sysfile::DriverFolderNames())
    if (!ServiceExists(name)) m_newServices.push_back(name);
}

ExaminedFilesKeeper::~ExaminedFilesKeeper() {
  for (const Kept& kept : m_kept) {
    const DWORD attributes = GetFileAttributesW(kept.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;  // a test's
    // Clears attributes such as read-only so that the following write or delete can succeed. For a
    // path that is gone, this call simply fails.
    SetFileAttributesW(kept.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (kept.existed) {
      // Rewrites the file only when its contents differ, so unchanged files are left untouched.
      if (ReadFileBytes(kept.path) != kept.bytes) WriteFileBytes(kept.path, kept.bytes);
    } else {
      DeleteFileW(kept.path.c_str());
    }
  }
  for (const std::wstring& name : m_newServices) DeleteServiceNamed(name);
}

// The byte count includes the terminating null. For example, "Explorer.exe" has 12 characters, so
// (12 + 1) * 2 = 26 bytes are written.
bool HealthySettings::SetWinlogonValue(const wchar_t* name, DWORD type, const std::wstring& value) {
  HKEY key = OpenWinlogon(KEY_SET_VALUE);
  if (!key) return false;
  const bool ok = RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Writes back each saved value with its original type and bytes, and deletes any value that did
// not exist before. If Prepare never reached the Winlogon step, m_winlogon is empty and nothing is
// touched. If the key cannot be opened, nothing is restored.
HealthySettings::~HealthySettings() {
  if (HKEY key = OpenWinlogon(KEY_SET_VALUE)) {
    for (const auto& kept : m_winlogon) {
      if (kept.first) {
        RegSetValueExW(key, kept.second.name.c_str(), 0, kept.second.type, kept.second.data.data(),
                       static_cast<DWORD>(kept.second.data.size()));
      } else {
        RegDeleteValueW(key, kept.second.name.c_str());
      }
    }
    RegCloseKey(key);
  }
  // Processes are ended before the copy is deleted, because a running image cannot be deleted.
  EndProcessesNamed(L"ctfmon.exe");
  if (!m_languageBar.empty()) DeleteFileW(m_languageBar.c_str());
}

::testing::AssertionResult HealthySettings::Prepare(const std::wstring& holderExe) {
  // GetVersionExW needs dwOSVersionInfoSize set. Its result is used only by the version check
  // further down.
  OSVERSIONINFOW version = {sizeof version};
  GetVersionExW(&version);
  const bool chinese = GetSystemDefaultUILanguage() == 2052;
  // Both layout ids depend on the UI-language test. For example, when chinese is false, the pair
  // is {"00000409", "00000804"}.
  const std::wstring layouts[] = {chinese ? L"00000804" : L"00000409", chinese ? L"00000404" : L"00000804"};

  // Every key is handed to m_registry before any of the writes below.
  m_registry.Track(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF");
  m_registry.Track(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\MSUTB");
  m_registry.Track(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\LangBar");
  m_registry.Track(HKEY_CURRENT_USER, kPreload);
  for (const std::wstring& layout : layouts) m_registry.Track(HKEY_LOCAL_MACHINE, kLayouts + layout);

  SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF", L"Disable Thread Input Manager", 0);
  SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\MSUTB", L"ShowDeskBand", 1);
  SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\LangBar", L"ShowStatus", 4);
  // Reads the value back through ValueOf, so a write that did not land fails here instead of later
  // in the test.
  if (ValueOf(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\LangBar", L"ShowStatus") != L"dword:4")
    return ::testing::AssertionFailure() << "the CTF values could not be written";
  // Preload: exactly the two layouts, each with its HKLM layout key (a plain keyboard layout).
  RegDeleteKeyW(HKEY_CURRENT_USER, kPreload);
  for (size_t i = 0; i < 2; ++i) {
    SetString(HKEY_LOCAL_MACHINE, kLayouts + layouts[i], L"Layout File", L"KBDUS.DLL");
    // Value names are "1" and "2" (i + 1). PreloadValues reads names in the same order.
    SetString(HKEY_CURRENT_USER, kPreload, std::to_wstring(i + 1).c_str(), layouts[i]);
  }
  // The read-back must be exactly the two layouts, in order.
  if (PreloadValues() != std::vector<std::wstring>(layouts, layouts + 2))
    return ::testing::AssertionFailure() << "the keyboard layouts could not be written";
  HKEY winlogon = OpenWinlogon(KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!winlogon) return ::testing::AssertionFailure() << "no Winlogon key";
  for (const wchar_t* name : {L"Userinit", L"Shell"}) {
    // The value is read into a 4096-byte buffer. On success the buffer is cut to the returned
    // size, so the destructor writes back exactly the original bytes and type.
    SavedValue saved{name, REG_NONE, std::vector<BYTE>(4096)};
    DWORD size = static_cast<DWORD>(saved.data.size());
    const bool existed = RegQueryValueExW(winlogon, name, nullptr, &saved.type, saved.data.data(), &size) ==
                         ERROR_SUCCESS;
    saved.data.resize(existed ? size : 0);
    m_winlogon.emplace_back(existed, saved);
  }
  RegCloseKey(winlogon);
  // Userinit is set to the system folder's userinit.exe followed by a trailing comma.
  if (!SetWinlogonValue(L"Userinit", REG_SZ, SystemFolder() + L"\\userinit.exe,") ||
      !SetWinlogonValue(L"Shell", REG_SZ, L"Explorer.exe"))
    return ::testing::AssertionFailure() << "the Winlogon values could not be written";
  if (version.dwMajorVersion <= 5) {
    m_languageBar = SystemFolder() + L"\\ctfmon.exe";
    // The last argument, FALSE, lets the copy overwrite an existing ctfmon.exe. m_languageBar is
    // set before the copy, so the destructor deletes that path even when this step fails.
    if (!CopyFileW(holderExe.c_str(), m_languageBar.c_str(), FALSE))
      return ::testing::AssertionFailure() << "no ctfmon.exe stand-in";
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    // CreateProcessW may modify its command-line buffer, so a writable std::wstring is passed
    // rather than a literal.
    std::wstring command = L"\"" + m_languageBar + L"\"";
    if (!CreateProcessW(m_languageBar.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      return ::testing::AssertionFailure() << "the ctfmon.exe stand-in did not start";
    // Both handles are closed at once. The process keeps running until the destructor ends it by
    // name.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return ::testing::AssertionSuccess();
}

// The size leaves one wchar_t of the zeroed buffer unused, so the result is always terminated.
// "<no key>" and "<no string>" tell a missing key apart from a missing or non-REG_SZ value.
std::wstring HealthySettings::WinlogonValue(const wchar_t* name) {
  wchar_t value[2048] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  HKEY key = OpenWinlogon(KEY_QUERY_VALUE);
  if (!key) return L"<no key>";
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : L"<no string>";
}

// Reads values "1", "2", and so on, stopping at the first missing name or after "63". A gap
// therefore ends the list, and a missing key gives an empty vector.
std::vector<std::wstring> HealthySettings::PreloadValues() {
  std::vector<std::wstring> values;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPreload, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return values;
  for (int n = 1; n < 64; ++n) {
    wchar_t value[64] = {};
    // One wchar_t is reserved, as in WinlogonValue, so the zeroed buffer stays terminated.
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegQueryValueExW(key, std::to_wstring(n).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
        ERROR_SUCCESS)
      break;
    values.push_back(value);
  }
  RegCloseKey(key);
  return values;
}

}  // namespace test
