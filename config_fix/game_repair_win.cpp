#include "config_fix/game_repair_win.h"

#include "config_fix/ccf_file_fix_win.h"
#include "config_fix/runtime_installers_win.h"
#include "support/win/folders_win.h"

namespace {

constexpr wchar_t kGameRow[] = L"网游问题";
constexpr wchar_t kInstallerQuestion[] = L"是否下载常用的网游组件并安装,是否下载?";

}  // namespace

unsigned RunGameRepair(IGameRepairHost& host) { return RunGameRepairIn(host, RezIru::CommonAppDataFolder()); }

unsigned RunGameRepairIn(IGameRepairHost& host, const std::wstring& installerFolder) {
  host.Log(L"正在扫描: 网游问题");
  CCFFileFix fix(host);
  if (fix.Check()) {
    // The row says what became of the damaged files; a user who kept them gets none.
    const CCFFileFix::Outcome outcome = fix.GetOutcome();
    const bool row = outcome == CCFFileFix::Outcome::kRepaired || outcome == CCFFileFix::Outcome::kFailed;
    if (row) host.AddRepairRow(kGameRow, outcome == CCFFileFix::Outcome::kRepaired ? kRepaired : kRepairFailed);
    host.Log(fix.GetFixLog().c_str());
    if (row) host.Log(L"发现网游问题,修复");
  }
  // Without the all-users folder there is nowhere to keep an installer: none is offered.
  if (host.Ask(L"提示", kInstallerQuestion, AskButtons::kOkCancel) && !installerFolder.empty()) {
    gamefix::InstallRuntimes(host, installerFolder);
  }
  host.FlushToolsLog();
  host.ShowFinishDialog();
  return 0;
}
