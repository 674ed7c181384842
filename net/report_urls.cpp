#include "net/report_urls.h"

namespace RezIru {

const wchar_t kReportProductName[] = L"Tessaro";

std::wstring StartReportUrl(const std::wstring& host, const std::wstring& product, int antivirusPresent) {
  return L"http://" + host + L"/killer.htm?name=" + product + L"&ver=1.0&vlqa=" + std::to_wstring(antivirusPresent);
}

std::wstring RepairReportUrl(const std::wstring& host, const std::wstring& product, const std::wstring& text) {
  return L"http://" + host + L"/killerfix.htm?name=" + product + L"&path=" + text;
}

std::wstring PluginReportUrl(const std::wstring& host, int32_t pluginId, bool killed) {
  // killed picks the vplugkill page over vplugscan; the remaining query fields are fixed.
  return L"http://" + host + L"/safe/vplug" + (killed ? L"kill" : L"scan") + L".htm?id=" +
         std::to_wstring(pluginId) + L"&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro";
}

}  // namespace RezIru
