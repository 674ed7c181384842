// A wait on the dialog's thread that keeps the window answering.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// Waits until pending() names no handle or timeoutMs has passed, dispatching the thread's messages meanwhile:
// workers reach the dialog by SendMessage, which a plain wait on the dialog's thread would deadlock. pending()
// is asked again after every wake-up, since a dispatched message may change what is left to wait for; it
// returns only handles that are not signalled yet. True when nothing was left.
bool WaitPumpingMessages(HWND dialog, const std::function<std::vector<HANDLE>()>& pending, DWORD timeoutMs);
