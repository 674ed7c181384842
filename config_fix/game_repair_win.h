// The online-game repair (the button "网游修复"): the configured fix list over the three games, its row and log
// lines, the offer of the runtime installers, Tools.log and the finish dialog. Runs on a worker of its own.
#pragma once

#include <windows.h>

#include <string>

#include "repair/repair_host_win.h"

struct IGameRepairHost : IRepairHost {
  virtual void FlushToolsLog() = 0;     // writes the Tools.log text to Tools.log
  virtual void ShowFinishDialog() = 0;  // clears the user-stopped flag, shows the finish dialog modally

protected:
  ~IGameRepairHost() = default;
};

// Returns 0. The installers lie in the all-users application data.
unsigned RunGameRepair(IGameRepairHost& host);

// The same with the installers in `installerFolder` (with its trailing backslash).
unsigned RunGameRepairIn(IGameRepairHost& host, const std::wstring& installerFolder);
