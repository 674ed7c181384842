#include "sysfile/language_bar_win.h"

#include <psapi.h>
#include <tlhelp32.h>

#include "support/path_forms.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"
#include "sysfile/input_logon_win.h"

namespace sysfile {
namespace {

constexpr DWORD kEndWaitMs = 10000;

}  // namespace

bool IsLanguageBarImage(const std::wstring& imagePath) {
  return lstrcmpiW(RezIru::FindFileName(imagePath.c_str()), L"ctfmon.exe") == 0;
}

DWORD FindLanguageBarProcess() {
  RezIru::FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    // The module's own path, not the snapshot's short name: only the file name that runs counts.
    RezIru::KernelHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
    if (!process) continue;
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameExW(process.get(), nullptr, path, MAX_PATH * 2);
    // A 32-bit process cannot read a 64-bit one's modules; the image's device path names the same file.
    if (n == 0) n = GetProcessImageFileNameW(process.get(), path, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) continue;
    if (IsLanguageBarImage(std::wstring(path, n))) found = entry.th32ProcessID;  // the last match wins
  }
  return found;
}

HRESULT EndLanguageBar() {
  const DWORD id = FindLanguageBarProcess();
  if (id == 0) return S_FALSE;
  RezIru::KernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
  if (!process) return RezIru::LastErrorResult();
  RETURN_LAST_ERROR_IF_FALSE(TerminateProcess(process.get(), 0));
  // Started again right after: the old one must be gone first, or the new one would meet it.
  if (WaitForSingleObject(process.get(), kEndWaitMs) != WAIT_OBJECT_0) return HRESULT_FROM_WIN32(WAIT_TIMEOUT);
  return S_OK;
}

}  // namespace sysfile
