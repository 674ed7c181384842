// Deleting a file now, or at the next start of Windows when a process holds it.
#include "support/path_forms.h"
#include "support/path_win.h"
#include "support/win/result_win.h"
#include "support/wow64_win.h"
#include "sysfile/boot_driver_win.h"
#include "sysfile/boot_files_win.h"
#include "sysfile/file_processes_win.h"
#include "sysfile/file_replace_win.h"
#include "sysfile/recycle_win.h"

namespace sysfile {
namespace {

// Whether path lies directly in its volume's recycle folder already: a second rename there gains nothing.
bool InRecycleFolder(const std::wstring& path, const ReplaceSeams& seams) {
  std::wstring folder = path;
  if (!RezIru::RemoveFileSpec(folder)) return false;
  const std::wstring recycle = RecycleFolder(path, seams);
  return !recycle.empty() && lstrcmpiW(folder.c_str(), recycle.c_str()) == 0;
}

// The boot driver deletes the file before anything can load it. Only a signed driver is installed; a path too
// long for a record fails here and the caller takes the delayed move.
HRESULT ScheduleThroughDriver(const std::wstring& path, const ReplaceSeams& seams) {
  if (seams.driverSource.empty() || !seams.driverSignature || seams.bootCleanConfig.empty() ||
      !RezIru::FileExists(seams.driverSource.c_str())) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  RETURN_IF_FAILED(InstallBootDriver(seams.driverSource, *seams.driverSignature));
  const HRESULT added = AddBootPath(path, seams.bootCleanConfig);
  return added == kBootAdded || added == kBootUnchanged ? S_OK : (FAILED(added) ? added : E_FAIL);
}

}  // namespace

ReplaceSeams ProductReplaceSeams() {
  ReplaceSeams seams;
  seams.files = &SystemFileOperations();
  // The driver is a 32-bit one: the x86-64 build never uses it (the flag is always set there), the i686 build
  // only where Windows is 32-bit.
  seams.on64BitWindows = RezIru::g_isWow64;
  seams.driverSource = BootDriverSource();
  seams.driverSignature = &SystemSignatureTest();
  seams.bootCleanConfig = BootConfigPath(kBootCleanConfig);
  return seams;
}

HRESULT DeleteOrSchedule(const std::wstring& path, const ReplaceSeams& seams) {
  if (path.empty()) return E_INVALIDARG;
  if (RezIru::IsDirectory(path.c_str())) return kDeleteIsDirectory;
  IFileOperations& files = *seams.files;
  if (files.GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return S_OK;
  }
  files.SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (files.DeleteFile(path.c_str())) return S_OK;
  TerminateFileProcesses(path);
  if (files.DeleteFile(path.c_str())) return S_OK;

  // Out of its name first, so that the name is free for a new file before the start.
  std::wstring current = path;
  std::wstring recycled;
  if (!InRecycleFolder(path, seams) && SUCCEEDED(MoveToRecycle(path, seams, &recycled))) {
    LockRecycled(recycled);
    current = recycled;
  }
  if (!seams.on64BitWindows && SUCCEEDED(ScheduleThroughDriver(current, seams))) return kDeletePending;
  if (files.MoveFileEx(current.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return kDeletePending;
  return RezIru::LastErrorResult();
}

}  // namespace sysfile
