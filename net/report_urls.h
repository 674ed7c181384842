// The report URLs of the usage and plug-in statistics servers. The texts go in as they are, unescaped: the
// servers store what arrives, byte for byte. The strings grow to fit, so a long repair text (a path) is sent
// whole.
#pragma once

#include <cstdint>
#include <string>

namespace RezIru {

// The product name of every usage report.
extern const wchar_t kReportProductName[];  // "Tessaro"

// http://HOST/killer.htm?name=NAME&ver=1.0&vlqa=FLAG
std::wstring StartReportUrl(const std::wstring& host, const std::wstring& product, int antivirusPresent);

// http://HOST/killerfix.htm?name=NAME&path=TEXT
std::wstring RepairReportUrl(const std::wstring& host, const std::wstring& product, const std::wstring& text);

// http://HOST/safe/vplugkill.htm?id=ID&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro (vplugscan when not killed)
std::wstring PluginReportUrl(const std::wstring& host, int32_t pluginId, bool killed);

}  // namespace RezIru
