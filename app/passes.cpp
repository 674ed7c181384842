#include "app/passes.h"

#include "app/main_dlg.h"
#include "repair/repair_sequence.h"

// Each body grows with the subsystem it drives: the engine driver, the repair sequence, the online-game
// repair and the boot-record repair plug in here.

unsigned RunFirstAidPass(CMainDlg*) { return 0; }

unsigned RunScanAndKillPass(CMainDlg* dlg) {
  RunRepairSequence(*dlg);
  PostMessageW(dlg->m_hWnd, CMainDlg::WM_SCAN_KILL_FINISHED, 0, 0);
  return 0;
}

unsigned RunGameRepair(CMainDlg*) { return 0; }

void RunSecondProcessRepair() {}
