/*
 * Alternates a wait with draining every queued message, so any signalled handle or arriving
 * message wakes it and pending() is asked again.
 */
#include "app/message_pump_win.h"

bool WaitPumpingMessages(HWND dialog, const std::function<std::vector<HANDLE>()>& pending, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    std::vector<HANDLE> handles = pending();
    if (handles.empty()) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    // MsgWaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS - 1 handles; the rest come back
    // from pending() later.
    if (handles.size() > MAXIMUM_WAIT_OBJECTS - 1) handles.resize(MAXIMUM_WAIT_OBJECTS - 1);
    MsgWaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeoutMs - elapsed,
                              QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (IsDialogMessageW(dialog, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}
