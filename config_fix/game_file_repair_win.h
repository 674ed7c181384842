// Puts the file server's clean copy of one damaged game file in place: downloaded beside its target under a
// unique name, checked against the list's MD5 and size, the old file copied into the backup folder, then moved
// over the target, or at the next start of Windows when the target is in use.
#pragma once

#include <string>

#include "config_fix/game_file_win.h"

namespace gamefix {

enum class RepairResult { kPlaced, kScheduled, kDownloadFailed, kFailed };

// Logs its line to the Tools.log text: "修复文件 %s 成功" (with a blank before the line end for a file that was
// missing), "... 成功,需要重启!", "下载文件 %s 失败" or "修复文件 %s 失败".
RepairResult RepairGameFile(const std::wstring& folder, const GameFile& file);

}  // namespace gamefix
