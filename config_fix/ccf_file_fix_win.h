// The online-game file repair as a repair item: for crossfire, csol and DNF, the game's folder and installed
// version on this machine, the file list the file server publishes for that version, the listed files checked
// by MD5, and, once the user agrees, every damaged or missing file replaced by its clean copy.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "config_fix/game_file_win.h"
#include "config_fix/game_list_fetch_win.h"
#include "config_fix/game_scan_win.h"
#include "repair/module_kill_client_win.h"
#include "repair/repair_host_win.h"

class CCFFileFix : public IModuleKillClientNull {
public:
  explicit CCFFileFix(IRepairHost& host);
  BOOL QuickCheck() override { return TRUE; }
  // The three games in turn; asks about and repairs each game with damaged files. True when any had some.
  BOOL Check() override;
  // Repairs the current game's damaged files once the user agrees; always true.
  BOOL Fix() override;
  std::wstring GetFixLog() const { return m_fixLog; }
  // A time-stamped line of at most 1024 characters in the fix log.
  void LogFix(const wchar_t* format, ...);

  enum class Outcome { kNothingDamaged, kDeclined, kRepaired, kFailed };
  // Over every game of the last Check: failed when any file could not be put in place, declined when the user
  // said No, repaired when every damaged file was placed or scheduled.
  Outcome GetOutcome() const;

private:
  void CheckGame(int gameId);
  bool PrepareVersion();
  bool LoadFileList();

  IRepairHost& m_host;
  gamefix::SignedGameLists m_lists;
  DWORD m_lastError = 0;
  std::vector<gamefix::ScannedFile> m_found;
  std::vector<gamefix::GameFile> m_listed, m_damaged;
  std::wstring m_fixLog;
  std::wstring m_gameFolder;
  std::string m_listFolder;
  int m_gameId = 0;
  bool m_anyDamaged = false, m_declined = false, m_failed = false;
};
