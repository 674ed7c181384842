// The indexed system file repair item, run once at the end of every online first-aid pass: replaced or broken
// system files restored from the file server, DLLs planted beside recently run programs removed, and the
// input-method and logon settings repaired.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "repair/module_kill_client_win.h"
#include "sysfile/index_checks_win.h"
#include "sysfile/input_logon_win.h"
#include "sysfile/indexed_repair_seams_win.h"
#include "sysfile/system_facts.h"

class CKillSysFileFix_001 : public IModuleKillClientNull {
public:
  // appendLog: where the Tools.log lines go (AppendToolsLog in the product).
  CKillSysFileFix_001(const sysfile::SystemFacts& facts, const sysfile::IndexedRepairSeams& seams,
                      const sysfile::InputLogonSeams& inputSeams, void (*appendLog)(const char*, size_t));
  BOOL QuickCheck() override { return FALSE; }
  // True when any check found a problem.
  BOOL Check() override;
  // True only when every recorded item was repaired (now or at the next start).
  BOOL Fix() override;
  // Something was replaced, removed or scheduled that asks for a restart.
  bool RestartWanted() const { return m_restartWanted; }

private:
  sysfile::SystemFacts m_facts;
  sysfile::IndexedRepairSeams m_seams;
  sysfile::InputLogonSeams m_inputSeams;
  void (*m_appendLog)(const char*, size_t);
  std::vector<sysfile::DamagedFile> m_damaged;
  std::vector<std::wstring> m_planted;
  sysfile::InputMethodState m_inputMethod;
  bool m_restartWanted = false;
};
