// The two file checks of the indexed system file repair: the per-system index downloaded from the file server
// and verified against its signed manifest, the structure check and the version check.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sysfile/indexed_repair_seams_win.h"
#include "sysfile/system_facts.h"

namespace sysfile {

// Whether this process runs the file checks at all: the i686 build on 64-bit Windows does not (it sees the
// 32-bit system folder, which the index does not describe).
bool RunsFileChecks(const SystemFacts& facts);

// Downloads the index of this system key into its copy ("irodmoraTools\sysfilefix.idx" below the all-users
// application data) and reads it into *index, once it is accepted: the crfile folder's signed manifest verifies
// and names the index with its SHA-256 and size. S_FALSE when the key has no index (nothing asked of the
// server); a failure otherwise, with "文件校验失败:<URL path>\r\n" appended to *logText when the bytes were
// refused. *index is empty unless S_OK.
HRESULT DownloadIndex(const SystemFacts& facts, const IndexedRepairSeams& seams, std::string* index,
                      std::string* logText);

// The structure check over the three name lists: each path once; a file that is no PE image or has no
// FileVersion text, and whose MD5 is not the index's clean MD5, is appended when the index knows its path.
void CheckStructure(const SystemFacts& facts, const std::string& index, const IndexedRepairSeams& seams,
                    std::vector<DamagedFile>* damaged);

// The version check over seams.versions' rows of this system key (paths already in *damaged are skipped).
void CheckVersions(const SystemFacts& facts, const std::string& index, const IndexedRepairSeams& seams,
                   std::vector<DamagedFile>* damaged);

}  // namespace sysfile
