#include "app/passes.h"

// Each body grows with the subsystem it drives: the engine driver, the repair sequence, the online-game
// repair and the boot-record repair plug in here.

unsigned RunFirstAidPass(CMainDlg*) { return 0; }

unsigned RunScanAndKillPass(CMainDlg*) { return 0; }

unsigned RunGameRepair(CMainDlg*) { return 0; }

void RunSecondProcessRepair() {}
