#include "net/report_servers.h"

#include <string>

#include "deploy_config.h"

namespace RezIru {
namespace {

// Empty: the deployment setting. Tests set these before they report, from the reporting thread.
std::wstring& UsageOverride() {
  static std::wstring* host = new std::wstring;
  return *host;
}
std::wstring& PlugStatOverride() {
  static std::wstring* host = new std::wstring;
  return *host;
}

}  // namespace

const wchar_t* UsageServer() { return UsageOverride().empty() ? TESSARO_USAGE_HOST : UsageOverride().c_str(); }

const wchar_t* PlugStatServer() {
  return PlugStatOverride().empty() ? TESSARO_PLUGSTAT_HOST : PlugStatOverride().c_str();
}

void SetReportServersForTesting(const wchar_t* usageHost, const wchar_t* plugStatHost) {
  UsageOverride() = usageHost ? usageHost : L"";
  PlugStatOverride() = plugStatHost ? plugStatHost : L"";
}

}  // namespace RezIru
