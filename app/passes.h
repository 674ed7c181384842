// Worker-thread bodies started by the main dialog.
#pragma once

class CMainDlg;

// The first-aid pass (commands 1027 and 1025): drives the plug-in engine, and lives until the engine's pass
// has finished, so that its end is the end of this thread. Returns 0.
unsigned RunFirstAidPass(CMainDlg* dlg);
// The hidden scan-and-kill pass (command 1008): the repair sequence alone. Returns 0.
unsigned RunScanAndKillPass(CMainDlg* dlg);
// The online-game repair (command 1036).
unsigned RunGameRepair(CMainDlg* dlg);
// Second-process mode: the boot-record repair, run before the process ends with 0.
void RunSecondProcessRepair();
