// Process-wide flags, written by one thread and read by others.
#pragma once

#include <windows.h>

extern volatile LONG g_offlineMode;  // 1 when "version.dat" stood beside the program at start-up
extern volatile LONG g_needRestart;  // set by repairs that finish at the next start; never cleared

// What a repair calls when its work completes only at the next start (a file moved at boot, a provider
// removed from a running catalog): the pass then offers a restart. Any thread.
inline void RequestRestart() { InterlockedExchange(&g_needRestart, 1); }
inline bool RestartRequested() { return g_needRestart != 0; }
