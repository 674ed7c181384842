// Worker threads of the dialog. The runtime's thread start keeps the C runtime usable in the thread.
#pragma once

#include <windows.h>

#include "support/win/handle_win.h"

class CMainDlg;
using DialogWorker = unsigned (*)(CMainDlg*);

// Starts a worker and returns its handle (empty on failure). The dialog keeps every worker's handle: an exit
// waits for the workers that may be writing.
RezIru::KernelHandle StartKeptWorker(DialogWorker body, CMainDlg* dlg);
