// One system file repaired from the file server's clean copy, and the browser files in turn.
#include "sysfile/system_file_repair_win.h"

#include "support/path_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/name_lists.h"
#include "sysfile/repair_gate.h"

namespace sysfile {
namespace {

// The answer's MD5 as ReplaceFile compares it: lower-case hex digits.
std::string LowerHex(const std::wstring& md5) {
  std::string out;
  for (wchar_t c : md5) out += static_cast<char>(c >= L'A' && c <= L'F' ? c - L'A' + L'a' : c);
  return out;
}

// The temporary clean copy goes on every way out.
class TempFileGuard {
public:
  explicit TempFileGuard(const std::wstring& path) : m_path(path) {}
  ~TempFileGuard() {
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(m_path.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

private:
  std::wstring m_path;
};

}  // namespace

bool SystemFileRepairContext::AllPlaced() const {
  for (const FileOutcome& outcome : outcomes) {
    if (!outcome.Placed()) return false;
  }
  return true;
}

bool SystemFileRepairContext::AnyPlaced() const {
  for (const FileOutcome& outcome : outcomes) {
    if (outcome.Placed()) return true;
  }
  return false;
}

HRESULT RepairSystemFile(SystemFileRepairContext& context, const std::wstring& path) {
  const SystemFacts& facts = context.facts;
  if (!BrowserRepairSupported(context.seams.build, facts.processorX86, facts.os64, facts.uiLanguage)) {
    return E_NOTIMPL;
  }
  std::wstring cleanCopy, md5;
  const HRESULT fetched = FetchCleanCopy(facts, path, &context.logText, &cleanCopy, *context.seams.signatureTest,
                                         context.seams.readVersion, &md5);
  if (FAILED(fetched) || fetched == kFileIsGood) return fetched;
  if (fetched != S_OK) return kNoCleanCopy;
  TempFileGuard cleanCopyGuard(cleanCopy);

  // From here the repair was attempted: a verified clean copy exists.
  const HRESULT backup = BackupSystemFile(path, context.seams.backup);
  if (FAILED(backup)) {
    AppendThreadAnsi(&context.logText, L"备份文件失败:" + path + L",不进行修!\r\n");
    context.outcomes.push_back({path, backup});
    return backup;
  }
  if (backup == S_OK) context.backupDone = true;
  const HRESULT hr = ReplaceProtectedFile(context, cleanCopy, path, LowerHex(md5));
  AppendThreadAnsi(&context.logText, (FAILED(hr) ? L"替换文件失败:" : L"替换文件:") + path + L"\r\n");
  context.outcomes.push_back({path, hr});
  if (SUCCEEDED(hr) && context.seams.report) context.seams.report((L"KB002:" + path).c_str());
  return hr;
}

void RepairBrowserFiles(SystemFileRepairContext& context) {
  for (const BrowserFile& file : BrowserFiles()) {
    std::wstring path = std::wstring(file.folder) + L"\\" + file.name;
    // The DOS path, not its long form: it is what the log and the report name.
    if (!RezIru::MapKernelPrefix(path, RezIru::kSystem32Prefix | RezIru::kSystemRootPrefix) &&
        !RezIru::ExpandEnvironment(path)) {
      continue;
    }
    const HRESULT hr = RepairSystemFile(context, path);
    if (FAILED(hr) || hr == kFileIsGood || hr == kNoCleanCopy) continue;
    AppendThreadAnsi(&context.logText, L"急救文件" + path + L"\r\n");
  }
}

}  // namespace sysfile
