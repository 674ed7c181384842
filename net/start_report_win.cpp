// The program's usage report object, created during static initialisation: every process of Tessaro.exe sends
// its start report from here. Linked into Tessaro.exe alone (test programs make their own when they want one).
#include "net/usage_report_win.h"

namespace {

RezIru::CUsageReport g_usageReport;

}  // namespace
