// Plug-in reports end to end: queued, sent by one worker through the proxy that pubconfig.ini configures, and
// stored by the real vendor server on loopback (with_vendor.py). A relay in this process stands in for a proxy
// or for the report host, and holds a request where a test needs the worker busy.
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "net/pubconfig_win.h"
#include "net/report_servers.h"
#include "net/statistics_win.h"
#include "net/tests/reports/loopback_relay_win.h"
#include "net/tests/reports/report_fixture_win.h"
#include "net/tests/reports/stored_reports_win.h"
#include "net/vendor_keys_win.h"

namespace RezIru {
namespace {

using reports_test::CLoopbackRelay;
using reports_test::ReportsAfter;
using reports_test::StoredReport;

const wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Signalled at the end of every worker; counts starts, and fails the ones a test asks to fail.
HANDLE g_workerEnded = nullptr;
volatile LONG g_failStarts = 0;
volatile LONG g_starts = 0;

uintptr_t __cdecl StartOrFail(void(__cdecl* body)(void*), void* argument) {
  InterlockedIncrement(&g_starts);
  if (InterlockedCompareExchange(&g_failStarts, 0, 0) > 0) {
    InterlockedDecrement(&g_failStarts);
    return static_cast<uintptr_t>(-1);
  }
  return _beginthread(body, 0, argument);
}

void WorkerEnded() { SetEvent(g_workerEnded); }

class PluginReports : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(reports_test::VendorHost().empty()) << "run me through net/tests/reports/with_vendor.py";
    SetReportServersForTesting(reports_test::VendorHost().c_str(), reports_test::VendorHost().c_str());
    g_workerEnded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_failStarts = 0;
    g_starts = 0;
    CStatistics::Instance().SetTestHooks({&StartOrFail, &WorkerEnded});
    // pubconfig.ini lives in "<AppPath>\Config", AppPath pointing at a scratch folder.
    m_guard.Track(HKEY_LOCAL_MACHINE, reports_test::ViewPath(kVendorAppKey, KEY_WOW64_32KEY));
    m_guard.Track(HKEY_CURRENT_USER, kInternetSettings);
    ASSERT_TRUE(reports_test::SetMachineText(kVendorAppKey, KEY_WOW64_32KEY, L"AppPath", m_folder.Folder()));
    m_ini = m_folder.Folder() + L"\\Config\\pubconfig.ini";
  }
  void TearDown() override {
    SetSystemProxy(0);  // the machine's settings, for whatever runs next: the relays are gone
    CStatistics::Instance().SetTestHooks({nullptr, nullptr});
    SetReportServersForTesting(nullptr, nullptr);
    CloseHandle(g_workerEnded);
  }

  void WriteProxySection(const std::string& lines) {
    ASSERT_EQ(m_ini, PubconfigPath());  // also creates the Config folder
    ASSERT_TRUE(reports_test::WriteFileBytes(m_ini, "[Proxy]\r\n" + lines));
  }

  // The system's proxy configuration (the prefix's Internet Settings) pointing at a proxy, or at none.
  static void SetSystemProxy(unsigned short port) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &key, nullptr));
    DWORD enable = port ? 1 : 0;
    std::wstring server = L"127.0.0.1:" + std::to_wstring(port);
    RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>((server.size() + 1) * 2));
    RegDeleteValueW(key, L"ProxyOverride");
    RegCloseKey(key);
    // What a settings dialog does, so that the next process finds them wherever its WinINet reads them.
    INTERNET_PER_CONN_OPTIONW options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = port ? PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY : PROXY_TYPE_DIRECT;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = const_cast<wchar_t*>(server.c_str());
    INTERNET_PER_CONN_OPTION_LISTW list = {};
    list.dwSize = sizeof list;
    list.dwOptionCount = port ? 2 : 1;
    list.pOptions = options;
    ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list));
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  }

  // Sends the report from a process started while the system's proxy points at the port: WinINet reads the
  // system's settings once per process (Windows and Wine 10 alike), so this process's own sessions would keep
  // the settings they found first. The system's proxy is off again when this returns. The child's exit code.
  static DWORD ReportInChild(const std::wstring& reportHost, int pluginId, unsigned short proxyPort) {
    std::wstring command = L"\"" + ChildPath() + L"\" " + reportHost + L" " + std::to_wstring(pluginId);
    SetSystemProxy(proxyPort);
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION child = {};
    DWORD code = 99;
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
      if (WaitForSingleObject(child.hProcess, 90000) == WAIT_OBJECT_0) GetExitCodeProcess(child.hProcess, &code);
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
    SetSystemProxy(0);
    return code;
  }

  // plugin_report_child.exe, named in REPORTS_CHILD as a Unix path (reached through Z:) or a Windows one.
  static std::wstring ChildPath() {
    std::wstring path = reports_test::Environment(L"REPORTS_CHILD");
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    return path;
  }

  static bool WaitForWorkerEnd() { return WaitForSingleObject(g_workerEnded, 60000) == WAIT_OBJECT_0; }

  static std::vector<std::string> PluginIds(const std::vector<StoredReport>& reports) {
    std::vector<std::string> ids;
    for (const StoredReport& r : reports) ids.push_back(r.kind + ":" + r.pluginId);
    return ids;
  }

  test::RegistryGuard m_guard;
  reports_test::ScratchFolder m_folder;
  std::wstring m_ini;
};

TEST_F(PluginReports, QueuedWhileTheWorkerIsBusyGoNewestFirst) {
  WriteProxySection("Mode=0\r\n");
  // The relay is the report host here; it holds the first report until three more are queued behind it.
  CLoopbackRelay relay(reports_test::VendorPort());
  ASSERT_TRUE(relay.Start());
  relay.HoldFirstRequest();
  const std::wstring relayHost = L"127.0.0.1:" + std::to_wstring(relay.Port());
  SetReportServersForTesting(nullptr, relayHost.c_str());
  long after = reports_test::LastReportId();

  ReportPluginEvent(101, false);
  ASSERT_TRUE(relay.WaitUntilHeld(60000));
  ReportPluginEvent(102, false);
  ReportPluginEvent(103, true);
  ReportPluginEvent(104, false);
  relay.Release();
  ASSERT_TRUE(WaitForWorkerEnd());

  std::vector<StoredReport> got = ReportsAfter(after, 4);
  EXPECT_EQ((std::vector<std::string>{"plugin-scan:101", "plugin-scan:104", "plugin-kill:103", "plugin-scan:102"}),
            PluginIds(got));
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ("/safe/vplugkill.htm?id=103&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro", got[2].target);
  EXPECT_EQ("7246548831CDEECB", got[2].pid);
  EXPECT_EQ("2010-8-30", got[2].ver);
  EXPECT_EQ("tessaro", got[2].source);
  EXPECT_EQ(1, g_starts);  // one worker sent all four
}

TEST_F(PluginReports, WorkerStartsAgainAfterEndingOrFailingToStart) {
  WriteProxySection("Mode=0\r\n");
  long after = reports_test::LastReportId();

  ReportPluginEvent(201, false);
  ASSERT_TRUE(WaitForWorkerEnd());
  ReportPluginEvent(202, true);  // the first worker has ended: a second one sends this
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(2, g_starts);

  // A worker that fails to start leaves nothing behind: the next report starts one, which sends both.
  g_failStarts = 1;
  ReportPluginEvent(203, false);
  ReportPluginEvent(204, false);
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(4, g_starts);
  EXPECT_EQ((std::vector<std::string>{"plugin-scan:201", "plugin-kill:202", "plugin-scan:204", "plugin-scan:203"}),
            PluginIds(ReportsAfter(after, 4)));
}

TEST_F(PluginReports, ProxyModesAndCredentials) {
  ASSERT_FALSE(reports_test::Environment(L"REPORTS_CHILD").empty()) << "REPORTS_CHILD names plugin_report_child";
  // "tess:pw1" in Basic form.
  const std::string kCredentials = "Basic dGVzczpwdzE=";
  struct Row {
    const char* what;
    std::string section;     // "[Proxy]" lines with PORT for the proxy's port; "none": no pubconfig.ini
    bool systemProxy;        // the system's configuration points at the proxy
    bool proxyWantsAuth;     // the proxy answers 407 without credentials
    std::vector<bool> heads; // per request at the proxy: did it carry the credentials? Empty: went direct
    size_t stored;
  } rows[] = {
      {"mode 0 with Needauth: direct, the proxy untouched",
       "Mode=0\r\nHost=127.0.0.1\r\nPort=PORT\r\nNeedauth=1\r\nLogin=tess\r\nPassword=pw1\r\n", true, true, {}, 1},
      {"mode 2: through the named proxy", "Mode=2\r\nHost=127.0.0.1\r\nPort=PORT\r\n", false, false, {false}, 1},
      {"mode 2, Port 0: the host names the port itself", "Mode=2\r\nHost=127.0.0.1:PORT\r\nPort=0\r\n", false, false,
       {false}, 1},
      {"mode 2 with Needauth: credentials after the challenge",
       "Mode=2\r\nHost=127.0.0.1\r\nPort=PORT\r\nNeedauth=1\r\nLogin=tess\r\nPassword=pw1\r\n", false, true,
       {false, true}, 1},
      {"mode 2 without Needauth: no credentials, the challenge ends it", "Mode=2\r\nHost=127.0.0.1\r\nPort=PORT\r\n",
       false, true, {false}, 0},
      {"mode 1 with Needauth: the system's proxy, with the credentials",
       "Mode=1\r\nHost=elsewhere\r\nNeedauth=1\r\nLogin=tess\r\nPassword=pw1\r\n", true, true, {false, true}, 1},
      {"no pubconfig.ini: the system's proxy", "none", true, false, {false}, 1},
  };
  int id = 300;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The report host is a relay of its own per row: Wine's WinINet pools connections by the report host even
    // through a proxy, so a kept-alive connection to a host reached before would bypass the proxy.
    CLoopbackRelay host(reports_test::VendorPort()), proxy(reports_test::VendorPort());
    ASSERT_TRUE(host.Start() && proxy.Start());
    const std::wstring hostName = L"127.0.0.1:" + std::to_wstring(host.Port());
    SetReportServersForTesting(nullptr, hostName.c_str());
    if (r.proxyWantsAuth) proxy.RequireProxyAuthorization(kCredentials);
    std::string section = r.section;
    for (size_t at; (at = section.find("PORT")) != std::string::npos;)
      section.replace(at, 4, std::to_string(proxy.Port()));
    if (section == "none") {
      DeleteFileW(m_ini.c_str());
    } else {
      WriteProxySection(section);
    }
    long after = reports_test::LastReportId();

    // The answer is in when the worker has ended: the server stored the report before it answered.
    if (r.systemProxy) {
      ASSERT_EQ(0u, ReportInChild(hostName, ++id, proxy.Port()));
    } else {
      ReportPluginEvent(++id, false);
      ASSERT_TRUE(WaitForWorkerEnd());
    }

    const std::string report = "/safe/vplugscan.htm?id=" + std::to_string(id) + "&";
    std::vector<std::string> heads = proxy.Heads();
    ASSERT_EQ(r.heads.size(), heads.size());
    for (size_t i = 0; i < heads.size(); ++i) {
      // A proxy gets the absolute URL of the report.
      EXPECT_EQ(0u, heads[i].find("GET http://127.0.0.1:" + std::to_string(host.Port()) + report)) << heads[i];
      EXPECT_EQ(r.heads[i], heads[i].find("\r\nProxy-Authorization: " + kCredentials + "\r\n") != std::string::npos)
          << heads[i];
    }
    if (r.heads.empty()) {
      ASSERT_EQ(1u, host.Heads().size());
      EXPECT_EQ(0u, host.Heads()[0].find("GET " + report));
      EXPECT_EQ(std::string::npos, host.Heads()[0].find("Proxy-Authorization"));
    } else {
      EXPECT_EQ(0u, host.Heads().size());
    }
    std::vector<StoredReport> stored = ReportsAfter(after, r.stored, 0);
    EXPECT_EQ(r.stored, stored.size());
    if (!stored.empty()) {
      EXPECT_EQ(std::to_string(id), stored[0].pluginId);
    }
  }
}

}  // namespace
}  // namespace RezIru
