#include "app/passes_win.h"

#include "repair/boot_record_repair.h"
#include "repair/repair_sequence_win.h"

// Each hands its pass to the subsystem that does the work. The online-game repair plugs in here once it exists.

unsigned RunScanAndKillPass(IRepairHost& host) {
  RunRepairSequence(host);
  return 0;
}

unsigned RunGameRepair(IPassView&) { return 0; }

void RunSecondProcessRepair() { RunSecondProcessBootRepair(); }
