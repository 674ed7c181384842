// Deleting a file now, or at the next start of Windows when a process holds it.
#include "support/path_forms.h"
#include "support/path_win.h"
#include "support/win/result_win.h"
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

}  // namespace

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
  if (!InRecycleFolder(path, seams) && SUCCEEDED(MoveToRecycle(path, seams, &recycled))) current = recycled;
  if (files.MoveFileEx(current.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return kDeletePending;
  return RezIru::LastErrorResult();
}

}  // namespace sysfile
