// What the vendor server stored, as with_vendor.py's reader tells it, and the address of that server.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace reports_test {

// Field values exactly as stored (the bytes that arrived); absent fields are empty.
struct StoredReport {
  long id = 0;
  std::string kind, name, ver, vlqa, path, pluginId, pid, source, target;
};

// "127.0.0.1:<port>" of the vendor server; empty when the test does not run under with_vendor.py.
std::wstring VendorHost();
unsigned short VendorPort();

// The newest stored report's id (0 for none).
long LastReportId();

// The reports stored after afterId, once there are at least count of them or waitSeconds have passed.
std::vector<StoredReport> ReportsAfter(long afterId, size_t count, int waitSeconds = 30);

}  // namespace reports_test
