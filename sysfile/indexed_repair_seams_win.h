// What one run of the indexed system file repair asks of the system: the product's by default, a test's where it
// needs another. Shared by the index checks, the file repair, the planted-DLL sweep and the item that runs them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "net/update/content_paths.h"
#include "sysfile/file_replace_win.h"
#include "sysfile/known_versions.h"
#include "sysfile/signature_test_win.h"
#include "sysfile/system_file_backup_win.h"

namespace sysfile {

// A file the checks found damaged: its real path and the MD5 of its clean content (32 lower-case hex digits).
struct DamagedFile {
  std::wstring path;
  std::wstring cleanMd5;
};

struct IndexedRepairSeams {
  RezIru::BuildArch build = RezIru::ThisBuildArch();
  ISignatureTest* signatureTest = &SystemSignatureTest();
  KnownVersionTable versions = KnownVersions();
  BackupSeams backup;                             // the backup tree and its journal
  ReplaceSeams replace = ProductReplaceSeams();   // placing a clean copy now or at the next start
  void (*report)(const wchar_t* text) = nullptr;  // null: ReportRepair ("SysFix001:" + path)
  // Starts a program the repair put back (ctfmon.exe, conime.exe, explorer.exe); null: CreateProcess.
  HRESULT (*startProgram)(const std::wstring& path) = nullptr;
  // Starts the driver service of a driver file the repair put back; null: StartService (already running counts
  // as started).
  HRESULT (*startService)(const std::wstring& serviceName) = nullptr;
  // Where the index copy's folder lies: empty for the all-users application data; a test's folder (with its
  // trailing backslash) otherwise.
  std::wstring dataFolder;
};

}  // namespace sysfile
