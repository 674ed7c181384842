// Sending one plug-in report through the proxy that pubconfig.ini configures.
#include "net/pubconfig_win.h"
#include "net/report_inet_win.h"
#include "net/statistics_win.h"

namespace RezIru {

// Every failure returns silently, and the server's answer is never read.
void SendPluginReportUrl(const std::wstring& url, DWORD timeoutMs) {
  // A URL that does not split leaves the host empty, and the connection fails.
  UrlParts parts;
  SplitUrl(url, 0, &parts);
  // A time-out of 0 becomes 10 seconds.
  if (timeoutMs == 0) timeoutMs = 10000;

  const ProxySettings settings = ReadPubconfigProxy();
  const ProxySessionPlan plan = PlanProxySession(settings);
  // Direct and Named map to their own WinINet access types; every other mode takes the system's
  // configuration.
  DWORD access = plan.access == ProxyAccess::Direct  ? INTERNET_OPEN_TYPE_DIRECT
                 : plan.access == ProxyAccess::Named ? INTERNET_OPEN_TYPE_PROXY
                                                     : INTERNET_OPEN_TYPE_PRECONFIG;
  // The proxy name, "host" or "host:port" from PlanProxySession, is passed only for Named.
  InternetHandle session(InternetOpenW(nullptr, access,
                                       plan.access == ProxyAccess::Named ? plan.proxyName.c_str() : nullptr,
                                       nullptr, 0));
  if (!session) return;
  // Only the connect time-out is set; sending and receiving keep WinINet's defaults.
  InternetSetOptionW(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeoutMs, sizeof timeoutMs);
  // The URL's own port (80 when it names none).
  InternetHandle connection(InternetConnectW(session.get(), parts.host.c_str(), parts.port, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return;
  const wchar_t* accept[] = {L"*/*", nullptr};
  // A null verb makes WinINet send a GET.
  InternetHandle request(
      HttpOpenRequestW(connection.get(), nullptr, parts.path.c_str(), L"HTTP/1.1", nullptr, accept, 0, 0));
  if (!request) return;
  // The password is set only after the user name was accepted. Both sizes are in bytes and include
  // the terminating NUL, so a 5-letter user gives 12.
  if (plan.setCredentials &&
      InternetSetOptionW(request.get(), INTERNET_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(settings.user.c_str()),
                         static_cast<DWORD>((settings.user.size() + 1) * sizeof(wchar_t)))) {
    InternetSetOptionW(request.get(), INTERNET_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(settings.password.c_str()),
                       static_cast<DWORD>((settings.password.size() + 1) * sizeof(wchar_t)));
  }
  // The request carries no body, and its result is ignored.
  HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0);
}

}  // namespace RezIru
