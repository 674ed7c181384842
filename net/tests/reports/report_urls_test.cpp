// Report URLs: exact texts, nothing escaped, nothing cut.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "net/report_urls.h"

namespace RezIru {
namespace {

// Each URL is built in place and compared whole. The host may carry a port, ids are printed as
// signed decimals (INT32_MIN gives -2147483648), and the true flag selects vplugkill instead of
// vplugscan.
TEST(ReportUrls, ExactTexts) {
  struct Row {
    std::wstring url, expected;
  } rows[] = {
      {StartReportUrl(L"stat.example.com", kReportProductName, 0),
       L"http://stat.example.com/killer.htm?name=Tessaro&ver=1.0&vlqa=0"},
      {StartReportUrl(L"127.0.0.1:18080", kReportProductName, 1),
       L"http://127.0.0.1:18080/killer.htm?name=Tessaro&ver=1.0&vlqa=1"},
      {RepairReportUrl(L"stat.example.com", kReportProductName, L"DisableCMD"),
       L"http://stat.example.com/killerfix.htm?name=Tessaro&path=DisableCMD"},
      // Inserted as it is: spaces, '?', '&', '%', '#' and Chinese are the server's to take.
      {RepairReportUrl(L"h", kReportProductName, L"KB002:C:\\Program Files\\游戏 a?b&c=%41#"),
       L"http://h/killerfix.htm?name=Tessaro&path=KB002:C:\\Program Files\\游戏 a?b&c=%41#"},
      {PluginReportUrl(L"plug.example.com:8080", 4711, false),
       L"http://plug.example.com:8080/safe/vplugscan.htm?id=4711&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro"},
      {PluginReportUrl(L"h", -5, true),
       L"http://h/safe/vplugkill.htm?id=-5&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro"},
      {PluginReportUrl(L"h", INT32_MIN, true),
       L"http://h/safe/vplugkill.htm?id=-2147483648&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.expected, r.url);
}

// The text is over a thousand characters and ends in non-ASCII, so a cut or a narrowing conversion
// would change the URL.
TEST(ReportUrls, LongRepairTextKeptWhole) {
  // A path deeper than any fixed buffer of 260 characters.
  std::wstring text = L"SysFix001:C:\\" + std::wstring(1000, L'd') + L"\\文件.dll";
  std::wstring url = RepairReportUrl(L"h", kReportProductName, text);
  // The expected URL is the fixed prefix followed by the text unchanged.
  EXPECT_EQ(L"http://h/killerfix.htm?name=Tessaro&path=" + text, url);
}

}  // namespace
}  // namespace RezIru
