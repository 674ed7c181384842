// Worker threads of the dialog. The runtime's thread start keeps the C runtime usable in the thread.
#pragma once

#include <windows.h>

#include "support/win/handle.h"

class CMainDlg;
using DialogWorker = unsigned (*)(CMainDlg*);

// Starts a worker and returns its handle (empty on failure) for a caller that waits on it.
RezIru::KernelHandle StartKeptWorker(DialogWorker body, CMainDlg* dlg);
// Starts a worker whose handle is not kept. Returns false when the thread could not be started.
bool StartWorker(DialogWorker body, CMainDlg* dlg);
