// Process-wide flags, written by one thread and read by others.
#pragma once

#include <windows.h>

extern volatile LONG g_offlineMode;  // 1 when "version.dat" stood beside the program at start-up
extern volatile LONG g_needRestart;  // set by repairs that finish at the next start; never cleared
