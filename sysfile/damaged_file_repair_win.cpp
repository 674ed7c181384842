// One damaged system file put back: the clean copy named by its MD5 downloaded and checked, the target backed up
// and replaced (now or at the next start), then what the file stands for started, the repair reported and logged.
#include "sysfile/damaged_file_repair_win.h"

#include "net/download_win.h"
#include "net/update/signed_folder_fetch_win.h"
#include "net/usage_report_win.h"
#include "support/digest/file_md5_win.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/cache_files_win.h"
#include "sysfile/driver_service_win.h"
#include "sysfile/lookup_names.h"
#include "sysfile/system_key.h"

namespace sysfile {
namespace {

// No clean system file comes near this; a larger answer is not hashed, let alone placed.
constexpr ULONGLONG kMaxCleanFileLength = 64ull * 1024 * 1024;

// The download, gone on every way out: a scheduled replacement stages a copy of its own.
class DownloadedCopy {
public:
  DownloadedCopy() = default;
  DownloadedCopy(const DownloadedCopy&) = delete;
  DownloadedCopy& operator=(const DownloadedCopy&) = delete;
  ~DownloadedCopy() {
    if (m_path.empty()) return;
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(m_path.c_str());
  }
  std::wstring* Out() { return &m_path; }
  const std::wstring& Path() const { return m_path; }

private:
  std::wstring m_path;
};

bool HasText(const std::wstring& path, const wchar_t* part) {
  std::wstring lower = path;
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c += L'a' - L'A';
  }
  return lower.find(part) != std::wstring::npos;
}

std::string LowerAscii(const std::wstring& md5) {
  std::string out;
  for (wchar_t c : md5) out += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
  return out;
}

bool IsMd5Text(const std::wstring& md5) {
  if (md5.size() != 32) return false;
  for (wchar_t c : md5) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
  }
  return true;
}

// The clean copy in a new temporary file, its MD5 equal to the expected one. DownloadUrlToFile reads no more than
// the announced length but sets no upper bound on it, so the size is checked before the bytes are hashed.
HRESULT DownloadCleanCopy(const SystemFacts& facts, const DamagedFile& file, const IndexedRepairSeams& seams,
                          DownloadedCopy& copy) {
  if (!IsMd5Text(file.cleanMd5)) return E_INVALIDARG;
  const std::wstring key = SystemKey(facts);
  if (key.empty()) return E_INVALIDARG;
  RETURN_IF_FAILED(NewTempFile(copy.Out()));
  const std::string md5Text = LowerAscii(file.cleanMd5);  // the server names its files in lower case
  const std::wstring url =
      RezIru::FileServerFileUrl("", CleanFileUrlPath(key, seams.build, std::wstring(md5Text.begin(), md5Text.end())));
  RETURN_IF_FAILED(RezIru::DownloadUrlToFile(url.c_str(), copy.Path().c_str()));
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  RETURN_LAST_ERROR_IF_FALSE(GetFileAttributesExW(copy.Path().c_str(), GetFileExInfoStandard, &data));
  const ULONGLONG length = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (length > kMaxCleanFileLength) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
  std::wstring md5;
  RETURN_IF_FAILED(RezIru::FileMd5(copy.Path(), &md5));
  return LowerAscii(md5) == md5Text ? S_OK : CRYPT_E_HASH_VALUE;
}

HRESULT StartProgram(const std::wstring& path) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring commandLine = L"\"" + path + L"\"";
  RETURN_LAST_ERROR_IF_FALSE(CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                            nullptr, &startup, &process));
  RezIru::KernelHandle thread(process.hThread), owner(process.hProcess);
  return S_OK;
}

// What a file put back now stands for: the input method's or the shell's program started again, a driver
// registered and started. Failures change nothing of the repair. Returns the text that leads the log line.
std::wstring StartWhatItStandsFor(const std::wstring& path, const IndexedRepairSeams& seams) {
  HRESULT (*start)(const std::wstring&) = seams.startProgram ? seams.startProgram : &StartProgram;
  std::wstring lead;
  if (HasText(path, L"ctfmon.exe") || HasText(path, L"conime.exe")) {
    lead += L"缺失的输入法程序\t";
    start(path);
  }
  if (HasText(path, L"explorer.exe")) {
    lead += L"修复“桌面图标不见了”\t";
    start(path);
  }
  std::wstring service;
  if (HasText(path, L"\\drivers\\") && SUCCEEDED(RegisterDriverService(path, &service))) {
    (seams.startService ? seams.startService : &StartDriverService)(service);
  }
  return lead;
}

FileRepairResult Place(const SystemFacts& facts, const DamagedFile& file, const IndexedRepairSeams& seams,
                       std::wstring* lead) {
  DownloadedCopy copy;
  if (FAILED(DownloadCleanCopy(facts, file, seams, copy))) return FileRepairResult::kFailed;
  // A missing target needs no backup (S_FALSE); one that cannot be kept is not replaced.
  if (FAILED(BackupSystemFile(file.path, seams.backup))) return FileRepairResult::kFailed;
  const HRESULT placed = ReplaceFile(file.path, copy.Path(), LowerAscii(file.cleanMd5), seams.replace);
  if (placed != S_OK && placed != kReplacePending) return FileRepairResult::kFailed;
  (seams.report ? seams.report : &::ReportRepair)((L"SysFix001:" + file.path).c_str());
  if (placed == kReplacePending) return FileRepairResult::kScheduled;
  *lead = StartWhatItStandsFor(file.path, seams);
  return FileRepairResult::kReplaced;
}

}  // namespace

FileRepairResult RepairDamagedFile(const SystemFacts& facts, const DamagedFile& file, const IndexedRepairSeams& seams,
                                   std::string* logText) {
  std::wstring lead;
  const FileRepairResult result = Place(facts, file, seams, &lead);
  AppendThreadAnsi(logText,
                   lead + L"修复文件\t" + file.path + (result == FileRepairResult::kFailed ? L"\t修复失败\r\n" : L"\r\n"));
  return result;
}

}  // namespace sysfile
