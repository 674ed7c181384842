/*
 * Reads back what the vendor test server stored by querying a reader service on loopback, whose
 * port is in REPORTS_ROWS_PORT, and gives the vendor server's own address from
 * REPORTS_VENDOR_PORT. ReportsAfter sends one /rows query carrying after, count and wait. It
 * parses each reply line into a StoredReport: a decimal id, then nine hex-encoded fields that
 * FromHex turns back into bytes. LastReportId reuses ReportsAfter and takes the id of the reply's
 * last line.
 */
#include "net/tests/reports/stored_reports_win.h"

#include <wininet.h>

#include <sstream>

#include "net/report_inet_win.h"
#include "net/tests/test_servers_win.h"

namespace reports_test {
namespace {

using RezIru::testing_servers::Environment;

std::string FromHex(const std::string& hex) {
  // A field of "-" or "=" decodes to an empty string, which keeps the header's rule that absent
  // fields are empty.
  if (hex == "-" || hex == "=") return std::string();
  std::string bytes;
  // Each pair of hex digits becomes one byte, and an odd trailing digit is dropped: "41426" gives
  // "AB". A pair that is not hex makes std::stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// GET path of the reader, directly (the tests may point the system's proxy elsewhere).
std::string ReaderGet(const std::wstring& path) {
  using RezIru::InternetHandle;
  std::string body;
  std::wstring port = Environment(L"REPORTS_ROWS_PORT");
  // Without the reader's port the body stays empty, so ReportsAfter returns no reports.
  if (port.empty()) return body;
  InternetHandle session(InternetOpenW(L"reports-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  // A 120-second receive timeout leaves room for the waitSeconds (30 by default) that ReportsAfter
  // passes to the reader in its query.
  DWORD receiveMs = 120000;
  InternetSetOptionW(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);
  InternetHandle connection(InternetConnectW(session.get(), L"127.0.0.1",
                                             static_cast<INTERNET_PORT>(std::stoi(port)), nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
  InternetHandle request(HttpOpenRequestW(connection.get(), nullptr, path.c_str(), nullptr, nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  // A failed open or send also yields an empty body rather than an error.
  if (!request || !HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return body;
  char buffer[4096];
  DWORD read = 0;
  while (InternetReadFile(request.get(), buffer, sizeof buffer, &read) && read) body.append(buffer, read);
  return body;
}

}  // namespace

std::wstring VendorHost() {
  std::wstring port = Environment(L"REPORTS_VENDOR_PORT");
  return port.empty() ? port : L"127.0.0.1:" + port;
}

unsigned short VendorPort() {
  std::wstring port = Environment(L"REPORTS_VENDOR_PORT");
  return port.empty() ? 0 : static_cast<unsigned short>(std::stoi(port));
}

std::vector<StoredReport> ReportsAfter(long afterId, size_t count, int waitSeconds) {
  std::vector<StoredReport> reports;
  std::istringstream lines(ReaderGet(L"/rows?after=" + std::to_wstring(afterId) + L"&count=" +
                                     std::to_wstring(count) + L"&wait=" + std::to_wstring(waitSeconds)));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    StoredReport r;
    // After the id come the nine fields, in the order they are assigned below; a short line leaves
    // the remaining strings empty.
    std::string f[9];
    fields >> r.id;
    for (std::string& v : f) fields >> v;
    r.kind = FromHex(f[0]);
    r.name = FromHex(f[1]);
    r.ver = FromHex(f[2]);
    r.vlqa = FromHex(f[3]);
    r.path = FromHex(f[4]);
    r.pluginId = FromHex(f[5]);
    r.pid = FromHex(f[6]);
    r.source = FromHex(f[7]);
    r.target = FromHex(f[8]);
    reports.push_back(r);
  }
  return reports;
}

long LastReportId() {
  // Count 0 and wait 0 ask for every stored row without waiting; an empty reply gives 0.
  std::vector<StoredReport> all = ReportsAfter(0, 0, 0);
  return all.empty() ? 0 : all.back().id;
}

}  // namespace reports_test
