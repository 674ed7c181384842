// First-aid passes of the real dialog, in-process, driven by the scripted fake engine loaded from the
// application-data folder as "vplugeng.dll".
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/list_view_win.h"
#include "app/main_dlg_win.h"
#include "app/resource.h"
#include "app/restart_prompt_win.h"
#include "app/tests/fake_engine_files_win.h"
#include "app/tests/no_vendor_server_win.h"
#include "tests/win/tools_log_file_win.h"
#include "repair/tests/registry_guard_win.h"
#include "support/win/process_flags_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/tools_log_capture_win.h"

namespace {

void NoSystemFileStep(IRepairHost&) {}

std::vector<std::wstring> g_prompts;
int RecordPrompt(const wchar_t* text) {
  g_prompts.push_back(text);
  return IDNO;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int NoDownload(IUpdateHost&) { return 1; }

class EnginePassTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    test::UseNoVendorServer();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    ASSERT_TRUE(test::InstallFakeEngine());
    SetRestartPromptForTest(RecordPrompt);
    SetEngineDownloadForTest(NoDownload);  // the signed stand-in installed above is the set the pass loads
    // The rows watched here are the engine's and the repair sequence's: the indexed system file item, which
    // would add its own for this prefix's settings, is tested by itself and through the real program.
    SetSystemFileStepForTest(NoSystemFileStep);
  }

  void SetUp() override {
    g_offlineMode = 0;
    g_prompts.clear();
    ASSERT_NE(m_dlg.Create(GetModuleHandleW(nullptr), IDD_MAIN, nullptr), nullptr);
    Pump();
  }
  void TearDown() override {
    WaitForPassEnd();
    DestroyWindow(m_dlg.m_hWnd);
  }
  // A pass's worker uses the dialog until its end message: the window goes after it.
  void WaitForPassEnd() {
    EXPECT_TRUE(ui::WaitUntil(
        [&] {
          Pump();
          CloseFinishDialog();
          return !m_dlg.PassRunning();
        },
        30000));
  }

  void Script(const std::string& text) { ASSERT_TRUE(m_engine.Script(text)); }

  // Presses "开始急救" and pumps, answering every question with No, until the pass ends (1027 enabled again)
  // or, for a pass that never starts, until endLine is logged.
  bool RunPass(const wchar_t* endLine = nullptr) {
    SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
    return ui::WaitUntil(
        [&] {
          Pump();
          ui::AnswerMessageBox(GetCurrentProcessId(), L"vorna免费杀毒", L"", IDNO, 0);
          CloseFinishDialog();
          if (endLine) return HasLog(endLine);
          // The pass ends with both buttons switched back, 1026 last.
          return Enabled(IDC_START) && !Enabled(IDC_STOP);
        },
        60000);
  }

  // Closes the finish dialog of the pass with "取消" and keeps its outcome line.
  void CloseFinishDialog() {
    // The engine's thread has no active window: the dialog has no owner and stands in the work area's centre.
    HWND shown = ui::WaitForWindow(GetCurrentProcessId(), L"注意", 0);
    if (shown && IsWindowVisible(shown)) {
      RECT r, area;
      GetWindowRect(shown, &r);
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
      m_finishCentred = !GetWindow(shown, GW_OWNER) && std::abs((r.left + r.right) - (area.left + area.right)) <= 1 &&
                        std::abs((r.top + r.bottom) - (area.top + area.bottom)) <= 1;
    }
    ui::AnsweredDialog finish = ui::AnswerDialog(GetCurrentProcessId(), L"注意", {IDC_FINISH_OUTCOME}, IDCANCEL, 0);
    if (finish.found) m_finishOutcome = finish.texts[0];
  }
  std::wstring m_finishOutcome;
  bool m_finishCentred = false;

  // Log messages, oldest first, without time stamps and line ends.
  std::vector<std::wstring> Logs() {
    HWND box = GetDlgItem(m_dlg.m_hWnd, IDC_LOG_BOX);
    std::vector<std::wstring> out;
    for (int i = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i) {
      std::vector<wchar_t> buf(SendMessageW(box, LB_GETTEXTLEN, i, 0) + 1);
      SendMessageW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
      std::wstring line(buf.data());
      line = line.substr(20, line.size() - 20 - 3);
      while (!line.empty() && line.back() == L'\n') line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  bool HasLog(const std::wstring& message) {
    auto logs = Logs();
    return std::find(logs.begin(), logs.end(), message) != logs.end();
  }
  std::vector<std::wstring> Column(HWND list, int column) {
    std::vector<std::wstring> out;
    for (int r = 0; r < GetListRowCount(list); ++r) out.push_back(GetListCellText(list, r, column));
    return out;
  }
  std::vector<std::string> EngineCalls() { return m_engine.Calls(); }
  std::string CleanCall() { return m_engine.CleanCall(); }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(m_dlg.m_hWnd, id)) != FALSE; }

  test::ToolsLogCapture m_log;  // the restart flag starts cleared and is put back
  test::FakeEngineFiles m_engine{L"tessaro-fake-engine"};
  CMainDlg m_dlg;
};

TEST_F(EnginePassTest, EngineThatDoesNotLoadEndsThePassWithItsLines) {
  struct Row {
    const char* script;
    std::vector<std::wstring> tail;
  } rows[] = {
      {"f null\n", {L"50", L"引擎加载失败!"}},
      {"setcallback fail\n", {L"设置回调函数失败!"}},
  };
  for (const Row& r : rows) {
    WaitForPassEnd();
    DestroyWindow(m_dlg.m_hWnd);
    ASSERT_NE(m_dlg.Create(GetModuleHandleW(nullptr), IDD_MAIN, nullptr), nullptr);
    Script(r.script);
    ASSERT_TRUE(RunPass(r.tail.back().c_str())) << r.script;
    auto logs = Logs();
    ASSERT_GE(logs.size(), r.tail.size());
    EXPECT_TRUE(std::equal(r.tail.begin(), r.tail.end(), logs.end() - r.tail.size())) << r.script;
    EXPECT_FALSE(Enabled(IDC_START)) << "no callback ever comes: the buttons stay";
    EXPECT_TRUE(Enabled(IDC_STOP));
  }
}

TEST_F(EnginePassTest, MaliciousPluginIsListedTickedRepairedAndRemoved) {
  Script(
      "scan C:\\Windows\\system32\\shdocvw.dll\n"
      "plugin 7 3 好插件|desc7|BHO|Maker7|C:\\good.dll\n"
      "plugin 9 4 恶意插件%s%n|desc9|工具栏|Maker9|C:\\bad.dll\n");
  ASSERT_TRUE(RunPass());
  HWND list = m_dlg.PluginList();
  EXPECT_EQ(Column(list, 2), (std::vector<std::wstring>{L"7", L"9"}));
  EXPECT_EQ(Column(list, 3), (std::vector<std::wstring>{L"好插件", L"恶意插件%s%n"}));
  EXPECT_EQ(Column(list, 5), (std::vector<std::wstring>{L"安全", L"危险"}));
  EXPECT_EQ(Column(list, 1), (std::vector<std::wstring>{L"未清理", L"清除成功"}));
  EXPECT_EQ(m_finishOutcome.substr(0, 5), L"急救完成，") << "the finish dialog closes a pass that ran to its end";
  EXPECT_TRUE(m_finishCentred);
  EXPECT_EQ(Column(list, 6), (std::vector<std::wstring>{L"BHO", L"工具栏"}));
  EXPECT_EQ(Column(list, 8), (std::vector<std::wstring>{L"C:\\good.dll", L"C:\\bad.dll"}));
  EXPECT_FALSE(IsListRowChecked(list, 0));
  EXPECT_TRUE(IsListRowChecked(list, 1));
  EXPECT_EQ(CleanCall(), "clean 1 9");

  HWND repairs = m_dlg.RepairList();
  ASSERT_GE(GetListRowCount(repairs), 1);
  int last = GetListRowCount(repairs) - 1;  // after whatever the repair sequence found in this prefix
  EXPECT_EQ(GetListCellText(repairs, last, 1), L"恶意插件%s%n");
  EXPECT_EQ(GetListCellText(repairs, last, 2), L"已修复");

  auto logs = Logs();
  for (const wchar_t* line : {L"开始进行急救", L"正在检查更新.需要几分钟时间.请稍后.....", L"加载急救引擎成功!",
                              L"开始系统急救.....", L"正在进行扫描!", L"正在扫描: C:\\Windows\\system32\\shdocvw.dll ",
                              L"恶意插件:恶意插件%s%n", L"正在修复系统文件，预计几分钟，请耐心等待", L"急救完成!"})
    EXPECT_NE(std::find(logs.begin(), logs.end(), line), logs.end()) << static_cast<const void*>(line);
  EXPECT_EQ(logs.back(), L"急救完成!");
  EXPECT_TRUE(RestartRequested());
  EXPECT_EQ(g_prompts, std::vector<std::wstring>{L"需要重新启动已对恶意程序进行清除,是否现在重启?"});
  EXPECT_TRUE(Enabled(IDC_START));
  EXPECT_FALSE(Enabled(IDC_STOP));

  // Tools.log got this pass, closed by the trailer.
  std::string file = test::ReadFileBytes(ToolsLogPath());
  std::string trailer = "\r\n" + std::string(69, '=') + "\r\n\r\n";
  ASSERT_GE(file.size(), trailer.size());
  EXPECT_EQ(file.substr(file.size() - trailer.size()), trailer);
  EXPECT_EQ(file.find("正在扫描"), std::string::npos);
}

TEST_F(EnginePassTest, ToolsLogThatCannotBeWrittenIsSaidInTheLog) {
  test::ToolsLogKeeper keeper;
  DeleteFileW(keeper.path().c_str());
  ASSERT_TRUE(CreateDirectoryW(keeper.path().c_str(), nullptr)) << "a folder in the place of Tools.log";
  Script("plugin 3 1 ok|d|t|m|p\n");
  const bool ended = RunPass();
  RemoveDirectoryW(keeper.path().c_str());
  ASSERT_TRUE(ended);
  auto logs = Logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2], L"写入日志文件Tools.log失败!");
  EXPECT_EQ(logs.back(), L"未发现异常");
}

TEST_F(EnginePassTest, NothingFoundStillCallsCleanWithZero) {
  Script("plugin 3 1 ok|d|t|m|p\n");
  ASSERT_TRUE(RunPass());
  EXPECT_EQ(CleanCall(), "clean 0");
  EXPECT_EQ(Logs().back(), L"未发现异常");
  EXPECT_TRUE(g_prompts.empty());
}

TEST_F(EnginePassTest, CleanResultsSetStatesRowsAndTheRestartFlag) {
  Script(
      "plugin 1 5 a|d|t|m|p\nplugin 2 5 b|d|t|m|p\nplugin 3 5 c|d|t|m|p\nplugin 4 5 d|d|t|m|p\n"
      "result 1 0\nresult 2 8000000A\nresult 3 8000000D\nresult 4 80004005\n");
  ASSERT_TRUE(RunPass());
  EXPECT_EQ(Column(m_dlg.PluginList(), 1),
            (std::vector<std::wstring>{L"清除成功", L"需要重启", L"需要专杀", L"未清理"}));
  auto states = Column(m_dlg.RepairList(), 2);
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(std::vector<std::wstring>(states.end() - 4, states.end()),
            (std::vector<std::wstring>{L"已修复", L"已修复", L"修复失败", L"修复失败"}));
  EXPECT_TRUE(RestartRequested());

  DestroyWindow(m_dlg.m_hWnd);
  ASSERT_NE(m_dlg.Create(GetModuleHandleW(nullptr), IDD_MAIN, nullptr), nullptr);
  m_log.Restart();
  g_prompts.clear();
  Script("plugin 3 5 c|d|t|m|p\nresult 3 8000000D\n");
  ASSERT_TRUE(RunPass());
  EXPECT_FALSE(RestartRequested()) << "a plug-in that needs a special tool asks for no restart";
  EXPECT_TRUE(g_prompts.empty());
}

TEST_F(EnginePassTest, SameNumberInTwoPlacesGetsTheStateInBothRows) {
  Script("plugin 5 4 x|d|t|m|HKLM\nplugin 5 4 x|d|t|m|HKCU\nresult 5 8000000A\n");
  ASSERT_TRUE(RunPass());
  EXPECT_EQ(Column(m_dlg.PluginList(), 1), (std::vector<std::wstring>{L"需要重启", L"需要重启"}));
  EXPECT_EQ(CleanCall(), "clean 2 5 5");
}

TEST_F(EnginePassTest, BadEngineAnswersAreHandledSafely) {
  Script(
      "scan \nplugin 1 4 -|-|-|-|-\nplugin 2 4 b|d|t|m|p\nplugin 3 4 c|d|t|m|p\n"
      "getinfo null 2\ngetinfo fail 3\nrelease fail\nclean fail\n");
  ASSERT_TRUE(RunPass());
  HWND list = m_dlg.PluginList();
  ASSERT_EQ(GetListRowCount(list), 1) << "no row for plug-ins without information";
  EXPECT_EQ(Column(list, 3), std::vector<std::wstring>{L""});
  EXPECT_EQ(Column(list, 8), std::vector<std::wstring>{L""});
  auto logs = Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"获得引擎信息失败!"), 2);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"释放引擎信息失败!"), 1);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"调用急救引擎!"), 1);
  EXPECT_NE(std::find(logs.begin(), logs.end(), L"正在扫描:  "), logs.end());
  EXPECT_NE(std::find(logs.begin(), logs.end(), L"恶意插件:"), logs.end());
  EXPECT_EQ(Column(m_dlg.RepairList(), 2).back(), L"修复失败") << "its removal never happened";
}

TEST_F(EnginePassTest, StopWhileTheEngineWaitsInACallback) {
  // A missing IE icon value makes the repair sequence ask, which holds the engine inside OnScanBegin.
  test::RegistryGuard guard;
  const wchar_t kNewPanel[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";
  guard.Track(HKEY_CURRENT_USER, kNewPanel);
  test::DeleteValue(HKEY_CURRENT_USER, kNewPanel, L"{871C5380-42A0-1069-A2EA-08002B30309D}");
  Script("plugin 9 4 bad|d|t|m|p\n");

  SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        Pump();
        return ui::HasTopWindowTitled(GetCurrentProcessId(), L"vorna免费杀毒");
      },
      30000));
  SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
  EXPECT_EQ(Logs().back(), L"用户终止!");
  EXPECT_FALSE(Enabled(IDC_START)) << "not before the pass has wound down";
  EXPECT_FALSE(Enabled(IDC_STOP));
  EXPECT_EQ(m_dlg.UserStopped(), 1);

  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        Pump();
        ui::AnswerMessageBox(GetCurrentProcessId(), L"vorna免费杀毒", L"", IDNO, 0);
        CloseFinishDialog();
        auto calls = EngineCalls();
        return std::find(calls.begin(), calls.end(), "finished") != calls.end() && HasLog(L"未发现异常") &&
               !m_finishOutcome.empty() &&  // the finish dialog comes after the closing line
               Enabled(IDC_START);          // and the button with the end of the pass
      },
      30000));
  EXPECT_EQ(CleanCall(), "(none)") << "a stopped engine cleans nothing";
  EXPECT_EQ(m_finishOutcome.substr(0, 5), L"用户终止，");
  auto calls = EngineCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "stop"), calls.end());
  EXPECT_EQ(GetListRowCount(m_dlg.PluginList()), 0);
}

TEST_F(EnginePassTest, StartIsRefusedUntilAStoppedPassHasEnded) {
  // The engine holds inside CleanPlugins, deaf to Stop, as a long removal would.
  const std::wstring hold = L"TessaroEnginePassHold" + std::to_wstring(GetCurrentProcessId());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, hold.c_str());
  ASSERT_NE(release, nullptr);
  Script("plugin 9 4 bad|d|t|m|p\nclean hold " + std::string(hold.begin(), hold.end()) + "\n");
  auto noted = [&](const char* call) {
    auto calls = EngineCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  };
  SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        Pump();
        ui::AnswerMessageBox(GetCurrentProcessId(), L"vorna免费杀毒", L"", IDNO, 0);
        return noted("held") == 1;
      },
      30000));
  SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
  EXPECT_FALSE(Enabled(IDC_START));

  // Every way of asking for a second pass while the first winds down starts nothing.
  SendMessageW(GetDlgItem(m_dlg.m_hWnd, IDC_START), BM_CLICK, 0, 0);
  SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
  SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SCAN_ONLY, BN_CLICKED), 0);
  Pump();
  auto logs = Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"开始进行急救"), 1);
  EXPECT_EQ(GetListRowCount(m_dlg.PluginList()), 1) << "the first pass's row is still there";
  EXPECT_FALSE(Enabled(IDC_START));

  // The pass ends; with its end message the button comes back and a new pass can start.
  SetEvent(release);
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        Pump();
        CloseFinishDialog();
        return Enabled(IDC_START);
      },
      30000));
  // A second worker, had one started, would have loaded and started the engine long before this end.
  EXPECT_EQ(noted("start"), 1);
  EXPECT_EQ(noted("finished"), 1);
  logs = Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"加载急救引擎成功!"), 1);
  EXPECT_FALSE(m_dlg.PassRunning());
  CloseHandle(release);
  Script("");
  ASSERT_TRUE(RunPass());
  logs = Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"开始进行急救"), 2);
}

}  // namespace
