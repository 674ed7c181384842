// The plug-in statistics report of one finding (killed false) or one removal (killed true).
#pragma once

#include <windows.h>

void ReportPluginEvent(LONG number, bool killed);
