// Sending one usage report: a plain GET through the system's proxy configuration, answered or not.
#include "net/report_inet_win.h"
#include "net/usage_report_win.h"

namespace RezIru {

// Every failure returns without a word to the caller; the three InternetHandle locals close in
// reverse order of creation.
void SendUsageReportUrl(const std::wstring& url) {
  UrlParts parts;
  if (!SplitUrl(url, ICU_ESCAPE, &parts)) return;
  // INTERNET_OPEN_TYPE_PRECONFIG takes the proxy from the system settings; no user agent is given.
  InternetHandle session(InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, L"", L"", 0));
  if (!session) return;
  // Both values are in milliseconds.
  DWORD connectMs = 20000, receiveMs = 5000;
  if (!InternetSetOptionW(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs) ||
      !InternetSetOptionW(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs))
    return;
  InternetHandle connection(InternetConnectW(session.get(), parts.host.c_str(), parts.port, L"", L"",
                                             INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return;
  // A null verb sends GET; RELOAD and NO_CACHE_WRITE go to the server and leave the answer out of
  // the cache.
  InternetHandle request(HttpOpenRequestW(connection.get(), nullptr, parts.path.c_str(), nullptr, nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  if (!request) return;
  // A length of -1 tells WinINet the header string ends at its null.
  HttpAddRequestHeadersW(request.get(), L"Connection: Close", static_cast<DWORD>(-1),
                         HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
  if (!HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return;
  DWORD status = 0, length = sizeof status;
  // The status lands in a local that is never looked at.
  HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr);
}

}  // namespace RezIru
