#include "repair/repair_report.h"

// The usage report is sent from here once the reporting client exists; until then a repair is only logged.
void ReportRepair(const char*) {}
