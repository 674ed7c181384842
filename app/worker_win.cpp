/*
 * Starts dialog workers with _beginthreadex, passing body and dialog in a heap block that the new
 * thread copies and frees before it runs the body.
 */
#include "app/worker_win.h"

#include <process.h>

namespace {

struct WorkerStart {
  DialogWorker body;
  CMainDlg* dlg;
};

unsigned __stdcall WorkerEntry(void* arg) {
  WorkerStart start = *static_cast<WorkerStart*>(arg);
  delete static_cast<WorkerStart*>(arg);
  return start.body(start.dlg);
}

}  // namespace

RezIru::KernelHandle StartKeptWorker(DialogWorker body, CMainDlg* dlg) {
  auto* start = new WorkerStart{body, dlg};
  uintptr_t h = _beginthreadex(nullptr, 0, WorkerEntry, start, 0, nullptr);
  // The thread never started, so nothing else will free the block.
  if (h == 0) {
    delete start;
    return RezIru::KernelHandle();
  }
  return RezIru::KernelHandle(reinterpret_cast<HANDLE>(h));
}
