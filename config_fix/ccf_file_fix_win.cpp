/*
 * Repairs damaged files of three online games by running the same steps for each one in turn.
 * Check calls CheckGame for each game, which finds the game folder, reads cfversion.xml and the
 * installed version to choose a list folder, scans the folder, loads that folder's cf.xml,
 * compares the files and calls Fix when any are damaged. Fix asks the host, then repairs each
 * damaged file. The per-game vectors and paths live in members that CheckGame resets. The three
 * outcome flags gather results across all the games of one Check, and GetOutcome reads them.
 */
#include "config_fix/ccf_file_fix_win.h"

#include <cstdarg>
#include <cwchar>

#include "config_fix/game_compare_win.h"
#include "config_fix/game_file_repair_win.h"
#include "config_fix/game_folder_win.h"
#include "config_fix/game_lists.h"
#include "config_fix/game_version_win.h"
#include "net/usage_report_win.h"
#include "support/win/tools_log_win.h"

namespace {

constexpr wchar_t kQuestion[] = L"请慎重选择,如果有网游不能正常进入游戏，请点击“是”";
constexpr wchar_t kTitle[] = L"网游修复";
constexpr wchar_t kNothingFound[] = L"\r\n未发现网游文件异常\r\n";

// Writes the text to the Tools.log text without its terminator, using wcslen for the length.
void AppendLine(const wchar_t* text) { AppendToolsLogWide(text, wcslen(text)); }

// The version's text as the list holds it: the ANSI code page.
std::string ToAnsi(const std::wstring& text) {
  // Returns early so an empty string never reaches a zero-length conversion.
  if (text.empty()) return std::string();
  // The first call passes no buffer and only measures the result; the second call fills a buffer
  // of exactly that size.
  const int count = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  if (count <= 0) return std::string();
  std::string out(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], count, nullptr, nullptr);
  return out;
}

}  // namespace

CCFFileFix::CCFFileFix(IRepairHost& host) : m_host(host) {}

void CCFFileFix::LogFix(const wchar_t* format, ...) {
  wchar_t message[1025];
  va_list args;
  va_start(args, format);
  // The count of 1024 leaves message[1024] free. Setting that slot to zero ensures termination
  // even when the call truncates and writes no terminator.
  _vsnwprintf(message, 1024, format, args);
  va_end(args);
  message[1024] = L'\0';
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t line[1100];
  // The time stamp is local time, for example "2024-01-02 03:04:05 " followed by the message.
  // line[1099] is then forced to zero in the same way as the message.
  _snwprintf(line, 1099, L"%04d-%02d-%02d %02d:%02d:%02d %s\n", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, message);
  line[1099] = L'\0';
  m_fixLog += line;
}

BOOL CCFFileFix::Check() {
  // The flags are reset once per Check, not per game, so a single failed or declined game decides
  // GetOutcome for the whole run.
  m_anyDamaged = m_declined = m_failed = false;
  for (int gameId : {gamefix::kCrossfire, gamefix::kCsol, gamefix::kDnf}) CheckGame(gameId);
  // The "nothing found" line appears only when none of the three games had a damaged file.
  if (!m_anyDamaged) AppendLine(kNothingFound);
  return m_anyDamaged ? TRUE : FALSE;
}

void CCFFileFix::CheckGame(int gameId) {
  // CheckGame keeps the id in a member because PrepareVersion reads it without a parameter.
  m_gameId = gameId;
  m_found.clear();
  m_listed.clear();
  m_damaged.clear();
  // An empty folder means the game was not found, and every later step is skipped for it.
  m_gameFolder = gamefix::FindGameFolder(gameId);
  if (!m_gameFolder.empty()) {
    LogFix(L"游戏路径为:%s\r\n", m_gameFolder.c_str());
    if (PrepareVersion()) {
      gamefix::ScanGameFolder(m_gameFolder, &m_found);
      if (LoadFileList()) {
        m_damaged = gamefix::FindDamagedFiles(m_gameFolder, m_listed, m_found);
        if (!m_damaged.empty()) {
          m_anyDamaged = true;
          Fix();
        }
      }
    }
  }
  // The vectors are cleared again so no file from this game carries over into the next game's
  // check or into a later Fix call.
  m_found.clear();
  m_listed.clear();
  m_damaged.clear();
}

bool CCFFileFix::PrepareVersion() {
  std::string bytes;
  std::wstring url, local;
  // On failure, the url and local path filled in by Fetch are logged before the failure line.
  if (FAILED(m_lists.Fetch("cfversion.xml", &bytes, &url, &local))) {
    LogFix(L"%s,%s\r\n", url.c_str(), local.c_str());
    LogFix(L"读取配置文件失败!cfversion.xml");
    return false;
  }
  std::wstring version;
  if (!gamefix::ReadInstalledVersion(m_gameId, m_gameFolder, &version)) return false;
  std::vector<gamefix::VersionEntry> versions;
  // An empty version, or a version list that does not parse, stops this game before the scan.
  if (version.empty() || gamefix::ParseVersionList(bytes, &versions) != gamefix::ListStatus::kOk) return false;
  // Versions are matched by their ANSI text. When no entry matches, the list folder becomes empty,
  // yet the function still returns true.
  const gamefix::VersionEntry* entry = gamefix::FindVersion(versions, ToAnsi(version));
  m_listFolder = entry ? entry->listFolder : std::string();
  return true;
}

bool CCFFileFix::LoadFileList() {
  std::string bytes;
  std::wstring url, local;
  std::vector<gamefix::FileEntry> entries;
  HRESULT hr = m_lists.Fetch(m_listFolder + "/cf.xml", &bytes, &url, &local);
  // A list that was fetched but does not parse is turned into a failure with ERROR_INVALID_DATA,
  // so both cases share the logging below.
  if (SUCCEEDED(hr) && gamefix::ParseFileList(bytes, &entries) != gamefix::ListStatus::kOk)
    hr = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  if (FAILED(hr)) {
    LogFix(L"%s,%s\r\n", url.c_str(), local.c_str());
    AppendLine(L"读取配置文件失败:cf.xml\n");
    // Only the Win32 code part of the HRESULT is kept.
    m_lastError = HRESULT_CODE(hr);
    return false;
  }
  for (const gamefix::FileEntry& entry : entries) m_listed.push_back(gamefix::WidenEntry(entry));
  return true;
}

BOOL CCFFileFix::Fix() {
  // This case is reached only by an outside call; CheckGame calls Fix only when files are damaged.
  if (m_damaged.empty()) {
    AppendLine(kNothingFound);
    return TRUE;
  }
  // Every damaged file is logged and reported before the user is asked, so the report is made even
  // if the user declines.
  for (const gamefix::GameFile& file : m_damaged) {
    gamefix::AppendFileLine(L"损坏的文件有 %s \r\n", file.name);
    ReportRepair((L"GameFix:" + file.name).c_str());
  }
  // A No answer marks the run as declined and leaves every file untouched.
  if (!m_host.Ask(kTitle, kQuestion, AskButtons::kYesNo)) {
    m_declined = true;
    AppendLine(kNothingFound);
    return TRUE;
  }
  for (const gamefix::GameFile& file : m_damaged) {
    const gamefix::RepairResult result = gamefix::RepairGameFile(m_gameFolder, file);
    // Both a file placed now and one scheduled for the next start count as success; only the other
    // results set m_failed.
    if (result != gamefix::RepairResult::kPlaced && result != gamefix::RepairResult::kScheduled) m_failed = true;
  }
  return TRUE;
}

CCFFileFix::Outcome CCFFileFix::GetOutcome() const {
  if (!m_anyDamaged) return Outcome::kNothingDamaged;
  if (m_failed) return Outcome::kFailed;
  if (m_declined) return Outcome::kDeclined;
  return Outcome::kRepaired;
}
