/*
 * Finds damaged files by making two passes over the list. The first pass pairs each entry with the
 * scanned file at the same lowercased path, folder plus fullPath, and reports it when the MD5s
 * differ. The second pass checks on disk whether each entry's resolved path exists.
 */
#include "config_fix/game_compare_win.h"

#include <windows.h>


namespace gamefix {

std::vector<GameFile> FindDamagedFiles(const std::wstring& folder, const std::vector<GameFile>& list,
                                       const std::vector<ScannedFile>& scanned) {
  std::vector<GameFile> damaged;
  for (const GameFile& entry : list) {
    const std::wstring expected = LowerCase(folder + entry.fullPath);
    for (const ScannedFile& file : scanned) {
      // Listed files that the scan did not find are skipped here; the second pass catches them if
      // they are absent.
      if (LowerCase(file.fullPath) != expected) continue;
      if (LowerCase(file.md5) != LowerCase(entry.md5)) {
        damaged.push_back(entry);
        AppendFileLine(L"\r\n发现异常文件 %s \r\n", entry.name);
      }
      break;
    }
  }
  for (const GameFile& entry : list) {
    std::wstring path;
    // ResolveInside refuses paths outside the folder, and such entries are never checked for
    // existence.
    if (!ResolveInside(folder, entry.fullPath, &path)) continue;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      damaged.push_back(entry);
      AppendFileLine(L"\r\n发现缺失文件 %s \r\n", entry.name);
    }
  }
  return damaged;
}

}  // namespace gamefix
