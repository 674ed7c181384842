// The browser file repair at the end of an online first-aid pass: each browser system file looked up on the file
// server, and when the server's verified clean copy differs from the file on disk, the file backed up and
// replaced (with its copy in the system's "dllcache" folder), now or at the next start of Windows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "net/update/content_paths.h"
#include "net/usage_report_win.h"
#include "support/win/handle_win.h"
#include "sysfile/clean_copy_win.h"
#include "sysfile/file_replace_win.h"
#include "sysfile/file_version_win.h"
#include "sysfile/signature_test_win.h"
#include "sysfile/system_facts.h"
#include "sysfile/system_file_backup_win.h"

namespace sysfile {

constexpr HRESULT kNoCleanCopy = 0xFFF2;  // the server has no clean copy that applies

// The file-protection exception of Windows File Protection: sfc_os.dll's export ordinal 5, called as
// (NULL, path, -1) so that the protection does not put the old file back. Only Windows below version 6 has it;
// "sfc_os.dll" is loaded from the system folder once and released with the holder. Its result is not looked at.
class CRezIruule_sfc_os {
public:
  using ExceptionFn = DWORD(WINAPI*)(void* reserved, const wchar_t* path, DWORD flags);

  CRezIruule_sfc_os() = default;
  CRezIruule_sfc_os(const CRezIruule_sfc_os&) = delete;
  CRezIruule_sfc_os& operator=(const CRezIruule_sfc_os&) = delete;

  // Calls the exception for path when windowsMajor is below 6; a library or export that cannot be found skips it.
  void Except(const std::wstring& path, uint32_t windowsMajor);

  // Tests: the function called in the export's place (Wine's ordinal 5 does nothing observable).
  void UseForTesting(ExceptionFn exception);

private:
  RezIru::ModuleHandle m_module;
  ExceptionFn m_exception = nullptr;
  bool m_lookedUp = false;
};

// What one run asks of the system: the product's by default, a test's where it needs another.
struct RepairSeams {
  RezIru::BuildArch build = RezIru::ThisBuildArch();
  ISignatureTest* signatureTest = &SystemSignatureTest();
  FixedVersionReader readVersion = &ReadFixedFileVersion;
  void (*report)(const wchar_t* text) = &ReportRepair;
  ReplaceSeams replace = ProductReplaceSeams();
  BackupSeams backup;
};

// What became of one file for which a verified clean copy existed (the repair was attempted).
struct FileOutcome {
  std::wstring path;
  HRESULT result;  // 0 placed, kReplacePending placed at the next start, else a failure
  bool Placed() const { return result == S_OK || result == kReplacePending; }
};

// One run of the browser file repair.
class SystemFileRepairContext {
public:
  SystemFileRepairContext(const SystemFacts& facts, const RepairSeams& seams) : facts(facts), seams(seams) {}
  SystemFileRepairContext(const SystemFileRepairContext&) = delete;
  SystemFileRepairContext& operator=(const SystemFileRepairContext&) = delete;

  // The pass's verdict: a file was attempted; every attempted file was placed (now or at the next start); some
  // file was placed.
  bool AnyAttempted() const { return !outcomes.empty(); }
  bool AllPlaced() const;
  bool AnyPlaced() const;

  CRezIruule_sfc_os sfc;
  // The facts the lookup reads; the installed updates are read again at every lookup (CollectInventory).
  const SystemFacts facts;
  RepairSeams seams;
  std::string logText;       // for Tools.log, in the thread's ANSI code page
  bool backupDone = false;   // a backup of some file succeeded
  std::vector<FileOutcome> outcomes;
};

// Replaces target and, when the system folder holds one, its copy in "dllcache" with the clean copy, whose bytes
// must have expectedMd5 (lower-case hex) when they are staged. The dllcache copy is backed up first and left
// alone when that fails; each replacement is preceded by the file-protection exception. 0, kReplacePending
// (the target or the dllcache copy completes at the next start), or the target's failure.
HRESULT ReplaceProtectedFile(SystemFileRepairContext& context, const std::wstring& cleanCopy,
                             const std::wstring& target, const std::string& expectedMd5);

// One file: E_NOTIMPL on a system the repair does not support (repair_gate.h), nothing asked of the server;
// kFileIsGood; kNoCleanCopy; the lookup's failure; a backup's failure ("备份文件失败:<path>,不进行修!" logged,
// nothing replaced); else ReplaceProtectedFile's result ("替换文件:<path>" or "替换文件失败:<path>" logged), with
// "KB002:<path>" reported once the file was placed. The temporary clean copy is deleted in every case.
HRESULT RepairSystemFile(SystemFileRepairContext& context, const std::wstring& path);

// The ten browser files (name_lists.h) in order, each at its DOS path ("\SystemRoot\System32" mapped to the
// system folder): RepairSystemFile, and "急救文件<path>" logged for each one placed now or at the next start.
void RepairBrowserFiles(SystemFileRepairContext& context);

}  // namespace sysfile
