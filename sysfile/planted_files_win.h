// DLLs planted beside recently run programs: found through the user's recent-program cache, removed only after
// a verified copy exists.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sysfile/indexed_repair_seams_win.h"
#include "sysfile/system_facts.h"

namespace sysfile {

// Appends the planted files found, each once ("\\?\" + long path, lower case), in the order found. Reads the
// cache only: no registry key is created.
void FindPlantedFiles(const SystemFacts& facts, const IndexedRepairSeams& seams, std::vector<std::wstring>* planted);

enum class PlantedResult {
  kRemoved,    // gone; its copies are at ".pelto" and in the backup folder
  kScheduled,  // renamed onto ".pelto" at the next start of Windows
  kFailed,     // left in place
};

// Removes one planted file and appends "Search Path Inject\t<path>\r\n" (with "\t修复失败" before the line end
// when it failed) to *logText in the thread's ANSI code page.
PlantedResult RemovePlantedFile(const std::wstring& path, const IndexedRepairSeams& seams, std::string* logText);

}  // namespace sysfile
