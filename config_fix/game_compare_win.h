// Which listed files of a game are damaged: changed (found by the scan with another MD5) or missing.
#pragma once

#include <string>
#include <vector>

#include "config_fix/game_file_win.h"
#include "config_fix/game_scan_win.h"

namespace gamefix {

// The changed entries in list order, then the missing ones; each logged to the Tools.log text ("发现异常文件",
// "发现缺失文件"). MD5s compare without regard to case; an entry that resolves outside the folder is left out.
std::vector<GameFile> FindDamagedFiles(const std::wstring& folder, const std::vector<GameFile>& list,
                                       const std::vector<ScannedFile>& scanned);

}  // namespace gamefix
