// The usage report of one repair: a short ASCII name, sent in the background; the caller does not wait.
#pragma once

void ReportRepair(const char* name);
