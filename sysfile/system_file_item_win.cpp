// The indexed system file item: the checks in their fixed order, then the repairs of what they recorded.
#include "sysfile/system_file_item_win.h"

#include "support/win/tools_log_win.h"
#include "sysfile/damaged_file_repair_win.h"
#include "sysfile/planted_files_win.h"

CKillSysFileFix_001::CKillSysFileFix_001(const sysfile::SystemFacts& facts, const sysfile::IndexedRepairSeams& seams,
                                         const sysfile::InputLogonSeams& inputSeams,
                                         void (*appendLog)(const char*, size_t))
    : m_facts(facts), m_seams(seams), m_inputSeams(inputSeams), m_appendLog(appendLog) {}

BOOL CKillSysFileFix_001::Check() {
  m_damaged.clear();
  m_planted.clear();
  std::string log;
  bool found = false;

  sysfile::FindPlantedFiles(m_facts, m_seams, &m_planted);
  if (!m_planted.empty()) found = true;

  // One verified copy of the index serves both file checks; a refused or missing index makes both find nothing
  // while the settings checks still run.
  std::string index;
  const bool haveIndex =
      sysfile::RunsFileChecks(m_facts) && sysfile::DownloadIndex(m_facts, m_seams, &index, &log) == S_OK;

  if (haveIndex) sysfile::CheckStructure(m_facts, index, m_seams, &m_damaged);
  if (!m_damaged.empty()) found = true;

  if (!sysfile::CheckInputMethod(m_facts, &m_inputMethod, &log)) {
    AppendThreadAnsi(&log, L"输入法程序未执行\r\n");
    found = true;
  }

  const size_t beforeVersions = m_damaged.size();
  if (haveIndex) sysfile::CheckVersions(m_facts, index, m_seams, &m_damaged);
  if (m_damaged.size() != beforeVersions) found = true;

  if (!sysfile::CheckLogon(m_facts)) {
    AppendThreadAnsi(&log, L"按注册表项异常，导致桌面图标不见了\r\n");
    found = true;
  }
  m_appendLog(log.data(), log.size());
  return found;
}

BOOL CKillSysFileFix_001::Fix() {
  bool allRepaired = true;
  for (const sysfile::DamagedFile& file : m_damaged) {
    std::string log;
    const sysfile::FileRepairResult result = sysfile::RepairDamagedFile(m_facts, file, m_seams, &log);
    m_appendLog(log.data(), log.size());
    if (result == sysfile::FileRepairResult::kFailed) allRepaired = false;
    else m_restartWanted = true;  // a system file was replaced, now or at the next start
  }
  for (const std::wstring& path : m_planted) {
    std::string log;
    const sysfile::PlantedResult result = sysfile::RemovePlantedFile(path, m_seams, &log);
    m_appendLog(log.data(), log.size());
    if (result == sysfile::PlantedResult::kFailed) allRepaired = false;
    if (result == sysfile::PlantedResult::kScheduled) m_restartWanted = true;
  }
  // Each settings repair runs only when its check still fails now; the check's lines go to Tools.log again.
  std::string log;
  if (!sysfile::CheckInputMethod(m_facts, &m_inputMethod, &log)) {
    if (FAILED(sysfile::RepairInputMethod(m_facts, m_inputMethod, m_inputSeams))) allRepaired = false;
  }
  if (!sysfile::CheckLogon(m_facts)) {
    if (FAILED(sysfile::RepairLogon(m_facts, m_inputSeams))) allRepaired = false;
  }
  m_appendLog(log.data(), log.size());
  return allRepaired;
}
