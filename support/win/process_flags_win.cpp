/*
 * Defines both process-wide flags; each starts at zero.
 */
#include "support/win/process_flags_win.h"

volatile LONG g_offlineMode = 0;
volatile LONG g_needRestart = 0;
