// The bodies of the passes other than the first-aid pass (app/first_aid_pass_win.h), run on the dialog's workers.
#pragma once

#include "app/pass_view_win.h"

// The hidden scan-and-kill pass (command 1008): the repair sequence alone. Returns 0.
unsigned RunScanAndKillPass(IRepairHost& host);
// The online-game repair (command 1036) on the view; `showFinish(context)` clears the user-stopped flag and shows
// the finish dialog. Returns 0.
unsigned RunGameRepairPass(IPassView& view, void (*showFinish)(void* context), void* context);
// Second-process mode: the boot-record repair, run before the process ends with 0.
void RunSecondProcessRepair();
