// Putting back one damaged system file from the file server's clean copy named by its MD5.
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/indexed_repair_seams_win.h"
#include "sysfile/system_facts.h"

namespace sysfile {

enum class FileRepairResult {
  kReplaced,   // the clean bytes are in place now
  kScheduled,  // they take the target's place at the next start of Windows
  kFailed,     // nothing of the target changed
};

// Downloads "/sysfiles2/files/<key>/<md5>" into a new temporary file, checks its MD5, backs the target up (none
// for a missing target) and places the copy; then starts the program or driver a replaced file stands for,
// reports "SysFix001:" + path and appends the Tools.log line ("修复文件\t<path>\r\n", or with "\t修复失败"
// before the line end) to *logText in the thread's ANSI code page. The temporary file is gone afterwards.
FileRepairResult RepairDamagedFile(const SystemFacts& facts, const DamagedFile& file, const IndexedRepairSeams& seams,
                                   std::string* logText);

}  // namespace sysfile
