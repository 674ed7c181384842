// The processes that run a file, and the system processes that are never ended.
#include "sysfile/file_processes_win.h"

#include <iterator>

#include "support/path_forms.h"
#include "support/path_win.h"
#include "support/privilege_scope_win.h"
#include "support/process_list_win.h"
#include "support/win/handle_win.h"

namespace sysfile {
namespace {

// folder is in kernel form, such as "\SystemRoot\System32"; EntryPath joins it with name and maps
// it to a drive path.
struct CriticalProcess {
  const wchar_t* folder;
  const wchar_t* name;
};

// As the table has always been kept: "rpcss.exe " with its trailing space (so it never matches) and
// "wininit.exe" twice.
constexpr CriticalProcess kCriticalProcesses[] = {
    {L"\\SystemRoot\\System32", L"smss.exe"},     {L"\\SystemRoot\\System32", L"csrss.exe"},
    {L"\\SystemRoot\\System32", L"lsass.exe"},    {L"\\SystemRoot\\System32", L"rpcss.exe "},
    {L"\\SystemRoot\\System32", L"wininit.exe"},  {L"\\SystemRoot\\System32", L"winlogon.exe"},
    {L"\\SystemRoot\\System32", L"services.exe"}, {L"\\SystemRoot\\System32", L"svchost.exe"},
    {L"\\SystemRoot\\System32", L"wininit.exe"},  {L"\\SystemRoot\\", L"explorer.exe"},
};
// These are the prefixes MapKernelPrefix may rewrite; when it maps nothing, EntryPath tries
// environment expansion instead.
constexpr unsigned kDosPrefixes = RezIru::kSystem32Prefix | RezIru::kSystemRootPrefix;
constexpr DWORD kEndWaitMs = 500;

// The entry's full path in the form the path is compared in.
std::wstring EntryPath(const CriticalProcess& entry) {
  std::wstring path = entry.folder;
  RezIru::AppendPath(path, entry.name);
  if (!RezIru::MapKernelPrefix(path, kDosPrefixes) && !RezIru::ExpandEnvironment(path)) return std::wstring();
  RezIru::ToLongPathForm(path);
  // GetLongPath runs only when a '~' suggests a short 8.3 component, so that the entry reaches the
  // same long form as the caller's path.
  if (path.find(L'~') != std::wstring::npos) RezIru::GetLongPath(path);
  return path;
}

}  // namespace

// The cheap file-name comparison comes first, and the full entry path is built only for names that
// match. A copy with the same name in another folder is not critical.
HRESULT FindCriticalProcess(const std::wstring& path, std::wstring* entry) {
  const wchar_t* name = RezIru::FindFileName(path.c_str());
  std::wstring longPath = path;
  RezIru::ToLongPathForm(longPath);
  for (const CriticalProcess& candidate : kCriticalProcesses) {
    if (lstrcmpiW(candidate.name, name) != 0) continue;
    const std::wstring full = EntryPath(candidate);
    if (!full.empty() && lstrcmpiW(full.c_str(), longPath.c_str()) == 0) {
      if (entry) *entry = candidate.name;
      return S_OK;
    }
  }
  return kNotCriticalProcess;
}

void TerminateFileProcesses(const std::wstring& path) {
  std::wstring image = path;
  RezIru::NormalizePath(image);
  // A path that normalizes to empty, or names no existing file, ends no process.
  if (image.empty() || !RezIru::FileExists(image.c_str())) return;
  if (FindCriticalProcess(image, nullptr) == S_OK) return;

  // Debug privilege, when it can be enabled, widens which processes OpenProcess can reach; without
  // it, processes that cannot be opened are skipped.
  RezIru::CPrivilegedScope scope;
  if (SUCCEEDED(scope.BeginPrivilegedScope())) RezIru::EnableDebugPrivilege();
  RezIru::CProcessList processes;
  if (FAILED(processes.EnumerateProcesses())) return;
  const DWORD self = GetCurrentProcessId();
  for (size_t i = 0; i < processes.Count(); ++i) {
    const DWORD id = processes.ProcessId(i);
    std::wstring running;
    // The own process is skipped so the caller never ends itself, and so is any process whose
    // image path cannot be read.
    if (id == self || !processes.SetCursor(i) || FAILED(processes.GetProcessImagePath(&running))) continue;
    RezIru::NormalizePath(running);
    if (lstrcmpiW(running.c_str(), image.c_str()) != 0) continue;
    RezIru::KernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process) continue;
    // The wait gives the process time to exit and release the file; after 500 ms the loop moves on
    // regardless.
    if (TerminateProcess(process.get(), 0)) WaitForSingleObject(process.get(), kEndWaitMs);
  }
}

}  // namespace sysfile
