#include "app/passes.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "app/app_state_win.h"
#include "app/main_dlg_win.h"
#include "repair/boot_record_repair.h"
#include "repair/repair_sequence_win.h"

// Worker bodies: each hands its pass to the subsystem that does the work. The online-game repair plugs in
// here once it exists.

unsigned RunFirstAidPass(CMainDlg* dlg) {
  std::wstring folder;
  if (g_offlineMode) {
    folder = GetProgramPaths().programFolder;
  } else {
    dlg->LogLine(L"正在检查更新.需要几分钟时间.请稍后.....");
    // The engine files are downloaded here once the download exists; until then they are expected in place.
    wchar_t appData[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)) && appData[0]) {
      folder = appData;
      if (folder.back() != L'\\') folder += L'\\';
    }
  }
  dlg->EndFirstAidWorker(dlg->LoadAndStartEngine(folder));
  return 0;
}

unsigned RunScanAndKillPass(CMainDlg* dlg) {
  RunRepairSequence(*dlg);
  PostMessageW(dlg->m_hWnd, CMainDlg::WM_PASS_ENDED, CMainDlg::kScanKillPass, 0);
  return 0;
}

unsigned RunGameRepair(CMainDlg*) { return 0; }

void RunSecondProcessRepair() { RunSecondProcessBootRepair(); }
