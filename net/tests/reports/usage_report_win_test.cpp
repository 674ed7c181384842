// Usage reports end to end: sent to the real vendor server on loopback (with_vendor.py), checked in what it
// stored. Also the machine id and the antivirus flag in the registry's 32-bit view.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "net/machine_id_win.h"
#include "net/report_servers.h"
#include "net/tests/reports/loopback_relay_win.h"
#include "net/tests/reports/report_fixture_win.h"
#include "net/tests/reports/stored_reports_win.h"
#include "net/usage_report_win.h"
#include "net/vendor_keys_win.h"
#include "repair/repair_report.h"

namespace RezIru {
namespace {

using reports_test::ReportsAfter;
using reports_test::StoredReport;

// Reports go to the test's vendor server; the keys the tests touch are put back afterwards.
class UsageReports : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(reports_test::VendorHost().empty()) << "run me through net/tests/reports/with_vendor.py";
    SetReportServersForTesting(reports_test::VendorHost().c_str(), reports_test::VendorHost().c_str());
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      m_guard.Track(HKEY_LOCAL_MACHINE, reports_test::ViewPath(kMachineIdKey, view));
      m_guard.Track(HKEY_LOCAL_MACHINE, reports_test::ViewPath(kVendorInstallKey, view));
    }
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, reports_test::ViewPath(kVendorInstallKey, KEY_WOW64_32KEY).c_str());
  }
  void TearDown() override { SetReportServersForTesting(nullptr, nullptr); }

  // The reports that arrive after the last one stored so far; waits for count of them.
  struct Watch {
    long after = reports_test::LastReportId();
    std::vector<StoredReport> Wait(size_t count) const { return ReportsAfter(after, count); }
  };

  test::RegistryGuard m_guard;
  reports_test::ScratchFolder m_folder;
};

// The registry value as type and bytes (type REG_NONE when missing).
struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

Value ReadMachineValue(const wchar_t* path, REGSAM view, const wchar_t* name) {
  Value v;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return v;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    v.bytes.resize(size);
    RegQueryValueExW(key, name, nullptr, &v.type, v.bytes.data(), &size);
  } else {
    v.type = REG_NONE;
  }
  RegCloseKey(key);
  return v;
}

TEST_F(UsageReports, StartReportCarriesTheAntivirusFlag) {
  // vlqa=1 once "Install Path" (32-bit view) names a folder holding vlqa.exe.
  for (int installed : {0, 1}) {
    if (installed) {
      ASSERT_TRUE(reports_test::WriteFileBytes(m_folder.Folder() + L"\\vlqa.exe", "MZ"));
      ASSERT_TRUE(reports_test::SetMachineText(kVendorInstallKey, KEY_WOW64_32KEY, L"Install Path", m_folder.Folder()));
    }
    Watch watch;
    { CUsageReport report; }  // the destructor does not wait for the report
    std::vector<StoredReport> got = watch.Wait(1);
    ASSERT_EQ(1u, got.size()) << installed;
    EXPECT_EQ("start", got[0].kind);
    EXPECT_EQ("/killer.htm?name=Tessaro&ver=1.0&vlqa=" + std::to_string(installed), got[0].target);
    EXPECT_EQ("Tessaro", got[0].name);
    EXPECT_EQ("1.0", got[0].ver);
    EXPECT_EQ(std::to_string(installed), got[0].vlqa);
  }
}

// The target of a request head's request line.
std::string RequestTarget(const std::string& head) {
  size_t start = head.find(' ') + 1, end = head.find(' ', start);
  return start == 0 || end == std::string::npos ? std::string() : head.substr(start, end - start);
}

std::string Slashed(std::string text) {
  for (char& c : text) c = c == '\\' ? '/' : c;
  return text;
}

TEST_F(UsageReports, RepairTextArrivesAsSent) {
  // The text goes in unescaped, in the ANSI code page (GBK here); WinINet escapes spaces. A relay in front of the
  // server shows what went over the wire.
  reports_test::CLoopbackRelay relay(reports_test::VendorPort());
  ASSERT_TRUE(relay.Start());
  const std::wstring relayHost = L"127.0.0.1:" + std::to_wstring(relay.Port());
  SetReportServersForTesting(relayHost.c_str(), nullptr);
  const std::wstring longText = L"SysFix001:C:\\" + std::wstring(300, L'p') + L"\\x.dll";
  struct Row {
    std::wstring text;
    std::string path;
  } rows[] = {
      {L"", "CMBRVirusKiller"},  // the repair sequence's narrow name
      {L"DisableCMD", "DisableCMD"},
      {L"KB002:C:\\Program Files\\游戏 目录\\a?b.exe",
       "KB002:C:\\Program%20Files\\\xD3\xCE\xCF\xB7%20\xC4\xBF\xC2\xBC\\a?b.exe"},
      {longText, "SysFix001:C:\\" + std::string(300, 'p') + "\\x.dll"},
  };
  size_t sent = 0;
  for (const Row& r : rows) {
    Watch watch;
    if (r.text.empty()) {
      ReportRepair(r.path.c_str());
    } else {
      ReportRepair(r.text.c_str());
    }
    std::vector<StoredReport> got = watch.Wait(1);
    ASSERT_EQ(1u, got.size()) << r.path.substr(0, 40);
    ++sent;
    std::vector<std::string> heads = relay.Heads();
    ASSERT_EQ(sent, heads.size());
    EXPECT_NE(std::string::npos, heads.back().find("\r\nConnection: Close\r\n")) << heads.back();
    // Stored byte for byte as it went over the wire.
    EXPECT_EQ(RequestTarget(heads.back()), got[0].target);
    EXPECT_EQ("repair", got[0].kind);
    EXPECT_EQ("Tessaro", got[0].name);
    // Wine's WinINet turns the backslashes of a request path into slashes; everything else arrives as sent.
    EXPECT_EQ(Slashed(r.path), Slashed(got[0].path));
    EXPECT_EQ(Slashed("/killerfix.htm?name=Tessaro&path=" + r.path), Slashed(got[0].target));
  }
}

TEST_F(UsageReports, MachineIdKeptWhenBinaryReplacedOtherwise) {
  const BYTE kept[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const wchar_t text[] = L"not an id";
  const DWORD number = 7;
  struct Row {
    const char* what;
    DWORD type;  // REG_NONE: no value
    const void* data;
    DWORD size;
    bool keep;
  } rows[] = {
      {"16 binary bytes", REG_BINARY, kept, 16, true},
      {"a string", REG_SZ, text, sizeof text, false},
      {"a number", REG_DWORD, &number, sizeof number, false},
      {"no value", REG_NONE, nullptr, 0, false},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(reports_test::SetMachineValue(kMachineIdKey, KEY_WOW64_32KEY, nullptr, r.type, r.data, r.size));
    Watch watch;
    ReportRepair(L"MachineIdCheck");  // makes sure of the id before it returns
    Value v = ReadMachineValue(kMachineIdKey, KEY_WOW64_32KEY, nullptr);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), v.type) << r.what;
    ASSERT_EQ(16u, v.bytes.size()) << r.what;
    EXPECT_EQ(r.keep, memcmp(v.bytes.data(), kept, 16) == 0) << r.what;
    EXPECT_EQ(1u, watch.Wait(1).size()) << r.what;
  }
  // Each new id is a new GUID, and it is what EnsureMachineId then reports.
  ASSERT_TRUE(reports_test::SetMachineValue(kMachineIdKey, KEY_WOW64_32KEY, nullptr, REG_NONE, nullptr, 0));
  GUID first = {}, second = {}, again = {};
  EXPECT_EQ(S_FALSE, EnsureMachineId(&first));
  ASSERT_TRUE(reports_test::SetMachineValue(kMachineIdKey, KEY_WOW64_32KEY, nullptr, REG_NONE, nullptr, 0));
  EXPECT_EQ(S_FALSE, EnsureMachineId(&second));
  EXPECT_NE(0, memcmp(&first, &second, sizeof first));
  EXPECT_EQ(S_OK, EnsureMachineId(&again));
  EXPECT_EQ(0, memcmp(&second, &again, sizeof again));
#if defined(_WIN64)
  // Only the 32-bit view holds it.
  EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadMachineValue(kMachineIdKey, KEY_WOW64_64KEY, nullptr).type);
#endif
}

TEST_F(UsageReports, AntivirusFlagReadsAStringInstallPathIn32BitView) {
  ASSERT_TRUE(reports_test::WriteFileBytes(m_folder.Folder() + L"\\vlqa.exe", "MZ"));
  reports_test::ScratchFolder empty;
  const std::wstring& path = m_folder.Folder();
  const DWORD pathSize = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
  const std::wstring tooLong = path + L"\\" + std::wstring(300, L'x');
  struct Row {
    const char* what;
    REGSAM view;
    DWORD type;  // REG_NONE: no value
    const void* data;
    DWORD size;
    int present;
  } rows[] = {
      {"no value", KEY_WOW64_32KEY, REG_NONE, nullptr, 0, 0},
      {"a folder without vlqa.exe", KEY_WOW64_32KEY, REG_SZ, empty.Folder().c_str(),
       static_cast<DWORD>((empty.Folder().size() + 1) * 2), 0},
      {"the folder holding vlqa.exe", KEY_WOW64_32KEY, REG_SZ, path.c_str(), pathSize, 1},
      {"REG_EXPAND_SZ", KEY_WOW64_32KEY, REG_EXPAND_SZ, path.c_str(), pathSize, 1},
      {"without its terminating NUL", KEY_WOW64_32KEY, REG_SZ, path.c_str(), pathSize - 2, 1},
      {"the same bytes as REG_BINARY", KEY_WOW64_32KEY, REG_BINARY, path.c_str(), pathSize, 0},
      {"longer than 260 characters", KEY_WOW64_32KEY, REG_SZ, tooLong.c_str(),
       static_cast<DWORD>((tooLong.size() + 1) * 2), 0},
#if defined(_WIN64)
      {"in the 64-bit view only", KEY_WOW64_64KEY, REG_SZ, path.c_str(), pathSize, 0},
#endif
  };
  for (const Row& r : rows) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
      ASSERT_TRUE(reports_test::SetMachineValue(kVendorInstallKey, view, L"Install Path", REG_NONE, nullptr, 0));
    ASSERT_TRUE(reports_test::SetMachineValue(kVendorInstallKey, r.view, L"Install Path", r.type, r.data, r.size));
    EXPECT_EQ(r.present, AntivirusPresent()) << r.what;
  }
}

}  // namespace
}  // namespace RezIru
