/*
 * Keeps the system files the indexed system file item examines as they were, and removes again the
 * driver services a pass registers. The keeper's constructor builds the path list from the three
 * sysfile name lists, records each file's existence and bytes, and notes which driver services are
 * absent. Its destructor restores or deletes each file, then deletes the noted services.
 */
#include "tests/e2e/examined_files_win.h"

#include <tlhelp32.h>

#include <algorithm>

#include "sysfile/name_lists.h"
#include "sysfile/tests/ime_fixture_win.h"
#include "tests/e2e/online_pass_win.h"
#include "tests/win/file_bytes_win.h"

namespace test {

namespace {

// A path found in two lists is kept once, but the match is exact, so paths that differ only in
// letter case both stay.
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

// Failing to reach the service manager also reads as a missing service.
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

}  // namespace

ExaminedFilesKeeper::ExaminedFilesKeeper() {
  for (const std::wstring& path : ExaminedPaths()) {
    // The attribute probe decides existence; a missing file keeps empty bytes and is deleted, not
    // rewritten, at the end.
    Kept kept{path, std::string(), GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES};
    if (kept.existed) kept.bytes = ReadFileBytes(path);
    m_kept.push_back(kept);
  }
  // Only services absent now are noted, so the destructor deletes those a pass registered and
  // leaves existing ones alone.
  for (const wchar_t* name : sysfile::DriverFolderNames())
    if (!ServiceExists(name)) m_newServices.push_back(name);
}

ExaminedFilesKeeper::~ExaminedFilesKeeper() {
  for (const Kept& kept : m_kept) {
    const DWORD attributes = GetFileAttributesW(kept.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;  // a test's
    // Attributes are reset so that a read-only or hidden file left by a pass can be rewritten or
    // deleted.
    SetFileAttributesW(kept.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (kept.existed) {
      if (ReadFileBytes(kept.path) != kept.bytes) WriteFileBytes(kept.path, kept.bytes);
    } else {
      DeleteFileW(kept.path.c_str());
    }
  }
  for (const std::wstring& name : m_newServices) DeleteServiceNamed(name);
}

WineStartupLayout::WineStartupLayout() {
  // 2052 is the Chinese (PRC) UI language; other systems get nothing.
  if (GetSystemDefaultUILanguage() != 2052) return;
  const std::wstring file = SystemFolder() + L"\\" + kBrokenImeFile;
  // The file is made only when it is missing and the write succeeds, so the destructor deletes
  // only a file this object made.
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES && WriteFileBytes(file, "ime")) m_made = file;
}

WineStartupLayout::~WineStartupLayout() {
  if (!m_made.empty()) DeleteFileW(m_made.c_str());
}

void EndProcessesNamed(const wchar_t* exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry = {sizeof entry};
  // Names compare case-insensitively; a process that cannot be opened is skipped, and each one
  // ended is waited on for up to 5 s.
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

}  // namespace test
