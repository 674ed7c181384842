/*
 * Prepares the machine an online pass runs on and afterwards restores it. PassMachine builds its
 * members in declaration order, so FilesKeeper snapshots every file the repairs may replace before
 * anything else; then the absent driver services are noted. Prepare checks the server setting,
 * copies zlib1.dll beside the program and puts the healthy settings in place, and only then makes
 * the WineStartupLayout. Teardown ends ctfmon.exe and deletes the noted services, then the members
 * go in reverse, so the files are put back last.
 */
#include "tests/e2e/pass_machine_win.h"

#include <tlhelp32.h>

#include <algorithm>

#include "sysfile/name_lists.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"

namespace test {

namespace {

bool ServiceExists(const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

void DeleteServiceNamed(const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceW(manager, name.c_str(), DELETE)) {
    DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// Ends every process of this image name: a language bar a pass started again runs on its own.
void EndProcessesNamed(const wchar_t* exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  // dwSize must be set before Process32FirstW; the rest of the entry starts zeroed.
  PROCESSENTRY32W entry = {sizeof entry};
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Names compare case-insensitively; a process that cannot be opened is skipped, and each one
    // ended is waited on for up to 5 s.
    if (_wcsicmp(entry.szExeFile, exeName) != 0) continue;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

}  // namespace

FilesKeeper::FilesKeeper(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) {
    // The attribute probe decides existence; a missing file keeps empty bytes and is deleted, not
    // rewritten, at the end.
    Kept kept{path, std::string(), GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES};
    if (kept.existed) kept.bytes = ReadFileBytes(path);
    m_kept.push_back(kept);
  }
}

FilesKeeper::~FilesKeeper() {
  for (const Kept& kept : m_kept) {
    const DWORD attributes = GetFileAttributesW(kept.path.c_str());
    // A path that is now a folder is skipped rather than overwritten or deleted.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;  // a test's
    // Attributes are reset so that a read-only or hidden file left by a pass can be rewritten or
    // deleted.
    SetFileAttributesW(kept.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (kept.existed) {
      // Bytes are compared first, so an unchanged file is not written.
      if (ReadFileBytes(kept.path) != kept.bytes) WriteFileBytes(kept.path, kept.bytes);
    } else {
      DeleteFileW(kept.path.c_str());
    }
  }
}

std::vector<std::wstring> RepairedSystemFiles() {
  std::vector<std::wstring> paths;
  const auto add = [&](const std::wstring& path) {
    // The comparison ignores case, so a name found in two lists, even in another case, is kept
    // once.
    const auto same = [&](const std::wstring& p) { return _wcsicmp(p.c_str(), path.c_str()) == 0; };
    if (std::none_of(paths.begin(), paths.end(), same)) paths.push_back(path);
  };
  for (const wchar_t* name : sysfile::SystemFolderNames()) add(SystemFolder() + L"\\" + name);
  for (const wchar_t* name : sysfile::DriverFolderNames()) add(SystemFolder() + L"\\drivers\\" + name);
  for (const wchar_t* name : sysfile::WindowsFolderNames()) add(WindowsFolder() + L"\\" + name);
  // Browser files are kept from the system folder too.
  for (const auto& file : sysfile::BrowserFiles()) add(SystemFolder() + L"\\" + file.name);
  return paths;
}

WineStartupLayout::WineStartupLayout() {
  if (GetSystemDefaultUILanguage() != 2052) return;
  const std::wstring file = SystemFolder() + L"\\" + kBrokenImeFile;
  // Made only when missing and written, so the destructor deletes only a file this object made;
  // 2052 limits it to Chinese (PRC) systems.
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES && WriteFileBytes(file, "ime")) m_made = file;
}

WineStartupLayout::~WineStartupLayout() {
  if (!m_made.empty()) DeleteFileW(m_made.c_str());
}

// m_files is the first member declared, so its snapshot comes before Prepare or any pass changes a
// file.
PassMachine::PassMachine(const wchar_t* copyName) : m_files(RepairedSystemFiles()), m_copy(copyName) {
  // Only services absent now are noted; a manager that cannot be opened makes every name count as
  // absent.
  for (const wchar_t* name : sysfile::DriverFolderNames())
    if (!ServiceExists(name)) m_newServices.push_back(name);
}

PassMachine::~PassMachine() {
  // Before the language bar's file is taken back with the healthy settings.
  EndProcessesNamed(L"ctfmon.exe");
  // This body runs before the members' destructors: the program copy, the startup layout's file
  // and the settings go next, and m_files restores the files last.
  for (const std::wstring& name : m_newServices) DeleteServiceNamed(name);
}

::testing::AssertionResult PassMachine::Prepare() {
  // The first failed step is returned and the later ones are skipped, so m_startupLayout stays
  // empty after a failure.
  if (ui::Env("NET_VENDOR_LISTEN") != "configured")
    return ::testing::AssertionFailure() << "the program asks the build's configured address";
  if (!m_copy.ok() || !m_copy.CopyIn(ui::WindowsPath(ui::Env("TESSARO_ZLIB_DLL")), L"zlib1.dll"))
    return ::testing::AssertionFailure() << "no program copy with zlib1.dll";
  // The indexed system file item runs in every online pass: on a healthy machine it leaves the settings alone.
  const ::testing::AssertionResult healthy = m_settings.Prepare();
  if (!healthy) return healthy;
  m_startupLayout.reset(new WineStartupLayout());
  return ::testing::AssertionSuccess();
}

}  // namespace test
