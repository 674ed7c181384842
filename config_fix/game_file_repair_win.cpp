/*
 * Repairs one file in a fixed order: it resolves the target inside the game folder, downloads into
 * a staged file in the target's folder, verifies the download, backs up any existing target, then
 * moves the download over the target. When the target is in use, the move is scheduled for the
 * next restart instead. Each exit appends one line to the Tools.log text.
 */
#include "config_fix/game_file_repair_win.h"

#include <windows.h>



#include "config_fix/game_list_fetch_win.h"
#include "support/digest/file_md5_win.h"
#include "net/update/staged_file_win.h"
#include "net/update/url_download_win.h"
#include "support/win/backup_folder_win.h"
#include "support/win/process_flags_win.h"

namespace gamefix {

namespace {

bool MatchesList(const std::wstring& path, const GameFile& file) {
  std::wstring md5;
  ULONGLONG size = 0;
  if (FAILED(RezIru::FileMd5(path, &md5, &size))) return false;
  if (LowerCase(md5) != LowerCase(file.md5)) return false;
  // A listed size of zero or less skips the size check, so the MD5 alone decides.
  return file.size <= 0 || size == static_cast<ULONGLONG>(file.size);
}

// A copy of the target in the backup folder; true when there is nothing to keep.
bool BackUp(const std::wstring& target, bool* existed) {
  *existed = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  // A missing target needs no backup and the repair continues.
  if (!*existed) return true;
  const std::wstring name = target.substr(target.find_last_of(L'\\') + 1);
  const size_t dot = name.find_last_of(L'.');
  const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
  const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
  // For example, "game.dll" gives the stem "game" and the extension ".dll"; a name with no dot
  // gets an empty extension.
  const std::wstring backup = RezIru::UniqueBackupPath(stem.c_str(), extension.c_str());
  // CopyFileW is told to fail if the backup already exists, so a failed copy stops the repair
  // before the target is touched.
  return !backup.empty() && CopyFileW(target.c_str(), backup.c_str(), TRUE);
}

bool InUse(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION; }

}  // namespace

RepairResult RepairGameFile(const std::wstring& folder, const GameFile& file) {
  std::wstring target;
  if (!ResolveInside(folder, file.fullPath, &target)) {
    AppendFileLine(L"\r\n修复文件 %s 失败\r\n", file.name);
    return RepairResult::kFailed;
  }
  // Staging in the target's own folder keeps the later move on a single volume.
  RezIru::StagedFile download(RezIru::FolderOf(target));
  // The content is fetched by the list's MD5 appended to the content URL, and the download is
  // verified before anything is replaced.
  if (!download || FAILED(RezIru::DownloadUrlWithStallLimit(GameContentUrl() + file.md5, download.Path())) ||
      !MatchesList(download.Path(), file)) {
    AppendFileLine(L"\r\n下载文件 %s 失败 \r\n", file.name);
    return RepairResult::kDownloadFailed;
  }
  bool existed = false;
  if (!BackUp(target, &existed)) {
    AppendFileLine(L"\r\n修复文件 %s 失败\r\n", file.name);
    return RepairResult::kFailed;
  }
  if (MoveFileExW(download.Path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The two success lines differ only by the blank before the line end, which marks a file that
    // had been missing.
    AppendFileLine(existed ? L"\r\n修复文件 %s 成功\r\n" : L"\r\n修复文件 %s 成功 \r\n", file.name);
    return RepairResult::kPlaced;
  }
  // Only share, access and lock errors lead to scheduling the move for restart; any other error
  // fails at once.
  if (InUse(GetLastError()) &&
      MoveFileExW(download.Path().c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
    // Keep is called only here, where the staged file must still exist when the move is carried
    // out at restart.
    download.Keep();
    RequestRestart();
    AppendFileLine(L"\r\n修复文件 %s 成功,需要重启!\r\n", file.name);
    return RepairResult::kScheduled;
  }
  AppendFileLine(L"\r\n修复文件 %s 失败\r\n", file.name);
  return RepairResult::kFailed;
}

}  // namespace gamefix
