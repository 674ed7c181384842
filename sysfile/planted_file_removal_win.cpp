// Removing one planted file: never before two copies of it (".pelto" beside it and one in the backup tree)
// have been read back with its MD5; what cannot be read or deleted now is renamed onto ".pelto" at the next
// start instead, so its bytes are never lost either way.
#include <windows.h>

#include <string>

#include "support/digest/file_md5_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/planted_files_win.h"
#include "sysfile/system_file_backup_win.h"

namespace sysfile {
namespace {

constexpr wchar_t kPeltoSuffix[] = L".pelto";

bool Verified(const std::wstring& copy, const std::wstring& md5) {
  std::wstring copied;
  return SUCCEEDED(RezIru::FileMd5(copy, &copied)) && copied == md5;
}

enum class Pelto { kFree, kHoldsCopy, kBlocked };

// Makes way for a new ".pelto". What lies there is kept in the backup tree first unless it is already a copy of
// the original (md5 empty: the original cannot be read, so anything there is kept); a link there is removed
// itself, never written through. kBlocked when something there can be neither kept nor moved aside.
Pelto ClearPelto(const std::wstring& pelto, const std::wstring& md5, const IndexedRepairSeams& seams) {
  IFileOperations& files = *seams.replace.files;
  const DWORD attributes = files.GetFileAttributes(pelto.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? Pelto::kFree : Pelto::kBlocked;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Pelto::kBlocked;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!md5.empty() && Verified(pelto, md5)) return Pelto::kHoldsCopy;
    if (BackupSystemFile(pelto, seams.backup) != S_OK) return Pelto::kBlocked;
  }
  files.SetFileAttributes(pelto.c_str(), FILE_ATTRIBUTE_NORMAL);
  return files.DeleteFile(pelto.c_str()) ? Pelto::kFree : Pelto::kBlocked;
}

// Renamed onto ".pelto" when Windows next starts: for a file that is held or cannot be deleted now.
PlantedResult ScheduleRename(const std::wstring& path, const std::wstring& pelto, const IndexedRepairSeams& seams) {
  return seams.replace.files->MoveFileEx(path.c_str(), pelto.c_str(),
                                         MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)
             ? PlantedResult::kScheduled
             : PlantedResult::kFailed;
}

PlantedResult Remove(const std::wstring& path, const IndexedRepairSeams& seams) {
  IFileOperations& files = *seams.replace.files;
  const std::wstring pelto = path + kPeltoSuffix;
  // Gone meanwhile: there is nothing to copy, and a delayed rename would name nothing.
  if (files.GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) return PlantedResult::kFailed;
  std::wstring md5;
  if (FAILED(RezIru::FileMd5(path, &md5))) {
    // Held without sharing (or unreadable): the delayed rename keeps its bytes at ".pelto".
    if (ClearPelto(pelto, std::wstring(), seams) == Pelto::kBlocked) return PlantedResult::kFailed;
    return ScheduleRename(path, pelto, seams);
  }
  const Pelto before = ClearPelto(pelto, md5, seams);
  if (before == Pelto::kBlocked) return PlantedResult::kFailed;
  if (before == Pelto::kFree &&
      (!files.CopyFile(path.c_str(), pelto.c_str(), TRUE) || !Verified(pelto, md5))) {
    return PlantedResult::kFailed;
  }
  std::wstring backup;
  if (BackupSystemFile(path, seams.backup, &backup) != S_OK || !Verified(backup, md5)) return PlantedResult::kFailed;

  files.SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (files.DeleteFile(path.c_str())) return PlantedResult::kRemoved;
  return ScheduleRename(path, pelto, seams);
}

}  // namespace

PlantedResult RemovePlantedFile(const std::wstring& path, const IndexedRepairSeams& seams, std::string* logText) {
  const PlantedResult result = Remove(path, seams);
  if (logText) {
    std::wstring line = L"Search Path Inject\t" + path;
    if (result == PlantedResult::kFailed) line += L"\t修复失败";
    line += L"\r\n";
    AppendThreadAnsi(logText, line);
  }
  return result;
}

}  // namespace sysfile
