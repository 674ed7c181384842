// The main dialog created in-process from the real resources, driven by its commands.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <thread>
#include <vector>

#include "app/list_view_win.h"
#include "app/main_dlg_win.h"
#include "app/resource.h"
#include "app/tests/no_vendor_server_win.h"
#include "support/win/tools_log_win.h"
#include "tests/ui/ui_driver_win.h"

namespace {

void NoSystemFileStep(IRepairHost&) {}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// No vendor server here: a pass goes on with whatever engine the prefix holds, as after a failed download.
int NoDownload(IUpdateHost&) { return 0; }

class MainDlgTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    test::UseNoVendorServer();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    SetEngineDownloadForTest(NoDownload);
    // The rows watched here are the engine's and the repair sequence's: the indexed system file item, which
    // would add its own for this prefix's settings, is tested by itself and through the real program.
    SetSystemFileStepForTest(NoSystemFileStep);
  }
  void SetUp() override {
    ASSERT_NE(m_dlg.Create(GetModuleHandleW(nullptr), IDD_MAIN, nullptr), nullptr);
    Pump();
  }
  void TearDown() override {
    // A pass's worker uses the dialog until its end message: the dialog goes after it.
    EXPECT_TRUE(ui::WaitUntil(
        [&] {
          Pump();
          return !m_dlg.PassRunning();
        },
        30000));
    DestroyWindow(m_dlg.m_hWnd);
  }

  void Command(int id) {
    SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    Pump();
  }
  HWND Item(int id) { return GetDlgItem(m_dlg.m_hWnd, id); }

public:
  std::wstring ButtonText() { return Text(IDC_SCAN_KILL); }

protected:
  std::wstring Text(int id) {
    wchar_t buf[512] = {};
    GetDlgItemTextW(m_dlg.m_hWnd, id, buf, 511);
    return buf;
  }
  bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
  int LogCount() { return static_cast<int>(SendMessageW(Item(IDC_LOG_BOX), LB_GETCOUNT, 0, 0)); }
  std::wstring LogMessage(int i) {
    wchar_t buf[2048] = {};
    SendMessageW(Item(IDC_LOG_BOX), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return std::wstring(buf).substr(20);
  }
  // Seeds plug-in rows with the given safety texts; each row starts with the given state image.
  void SeedPlugins(const std::vector<std::wstring>& safety, int stateImage = 1) {
    HWND list = m_dlg.PluginList();
    for (const auto& s : safety) {
      LVITEMW item = {};
      item.mask = LVIF_TEXT;
      item.iItem = GetListRowCount(list);
      item.pszText = const_cast<wchar_t*>(L"");
      int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
      SetListCellText(list, row, 5, s.c_str());
      SetListRowChecked(list, row, stateImage == 2);
    }
  }
  std::vector<int> States() {
    std::vector<int> states;
    HWND list = m_dlg.PluginList();
    for (int i = 0; i < GetListRowCount(list); ++i)
      states.push_back(static_cast<int>(
          (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK) & 0xF000) >> 12));
    return states;
  }

  CMainDlg m_dlg;
};

TEST_F(MainDlgTest, InitialisedWindow) {
  wchar_t title[128] = {};
  GetWindowTextW(m_dlg.m_hWnd, title, 127);
  EXPECT_STREQ(title, L"vorna免费杀毒Tessaro1.0.08.30");
  EXPECT_EQ(Text(IDC_LINK_SITE), L"vorna杀毒安全网");
  ASSERT_EQ(LogCount(), 1);
  EXPECT_EQ(LogMessage(0), L"初始化成功!\n \r\n");
  EXPECT_TRUE(Enabled(IDC_START));
  EXPECT_TRUE(Enabled(IDC_STOP));

  // The log box keeps its sorted style; lines still go in at the top.
  EXPECT_NE(GetWindowLongPtrW(Item(IDC_LOG_BOX), GWL_STYLE) & LBS_SORT, 0);
  for (int id : {IDC_LINK_FORUM, IDC_LINK_SITE, IDC_LINK_COMMUNITY, IDC_LINK_SELECT_BAD, IDC_LINK_SELECT_ALL})
    EXPECT_NE(GetWindowLongPtrW(Item(id), GWL_STYLE) & SS_NOTIFY, 0) << id;

  struct {
    HWND list;
    DWORD exStyles;
    std::vector<std::pair<std::wstring, int>> columns;
  } lists[] = {
      {m_dlg.PluginList(),
       LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
       {{L"", 25}, {L"清理状态", 70}, {L"内部编号", 0}, {L"插件名称", 200}, {L"插件信息", 200},
        {L"安全级别", 70}, {L"插件类型", 70}, {L"出品公司", 200}, {L"路径", 200}}},
      {m_dlg.RepairList(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT, {{L"", 0}, {L"修复内容", 300}, {L"修复状态", 100}}},
  };
  for (auto& l : lists) {
    DWORD ex = static_cast<DWORD>(SendMessageW(l.list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(ex & l.exStyles, l.exStyles);
    HWND header = reinterpret_cast<HWND>(SendMessageW(l.list, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(l.columns.size()));
    for (size_t i = 0; i < l.columns.size(); ++i) {
      wchar_t buf[64] = {};
      LVCOLUMNW col = {};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      col.pszText = buf;
      col.cchTextMax = 63;
      ASSERT_TRUE(SendMessageW(l.list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&col)));
      EXPECT_EQ(buf, l.columns[i].first);
      EXPECT_EQ(col.cx, l.columns[i].second);
      EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }
  }
}

TEST_F(MainDlgTest, StopBeforeAnyPassDoesNothing) {
  Command(IDC_STOP);
  EXPECT_EQ(LogCount(), 1);
  EXPECT_TRUE(Enabled(IDC_START));
  EXPECT_TRUE(Enabled(IDC_STOP));
  EXPECT_EQ(m_dlg.UserStopped(), 0);
}

TEST_F(MainDlgTest, StartFirstAidSwitchesButtonsAndResetsThePass) {
  // Whatever engine this prefix holds must not start a pass that outlives the test's dialog.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring script = std::wstring(temp) + L"tessaro-no-engine.txt";
  HANDLE f = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(f, "f null\n", 7, &written, nullptr);
  CloseHandle(f);
  SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE", script.c_str());

  m_dlg.AddRepairRow(L"old row", L"已修复");
  AppendToolsLog("stale", 5);
  Command(IDC_START);
  EXPECT_FALSE(Enabled(IDC_START));
  EXPECT_TRUE(Enabled(IDC_STOP));
  EXPECT_EQ(LogMessage(LogCount() - 2), L"开始进行急救 \r\n");
  EXPECT_EQ(GetListRowCount(m_dlg.RepairList()), 0);
  std::string text = CopyToolsLogText();
  EXPECT_EQ(text.rfind("StartTime:", 0), 0u) << text;
  EXPECT_EQ(text.find("stale"), std::string::npos);
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        Pump();
        return LogMessage(0) == L"引擎加载失败! \r\n";
      },
      20000));
}

TEST_F(MainDlgTest, RepairRowsAreAppended) {
  m_dlg.AddRepairRow(L"修复注册表编辑器", L"已修复");
  m_dlg.AddRepairRow(L"修复任务管理器", L"已修复");
  HWND list = m_dlg.RepairList();
  ASSERT_EQ(GetListRowCount(list), 2);
  EXPECT_EQ(GetListCellText(list, 0, 0), L"");
  EXPECT_EQ(GetListCellText(list, 0, 1), L"修复注册表编辑器");
  EXPECT_EQ(GetListCellText(list, 1, 1), L"修复任务管理器");
  EXPECT_EQ(GetListCellText(list, 1, 2), L"已修复");
}

TEST_F(MainDlgTest, LongCellTextIsReadWhole) {
  m_dlg.AddRepairRow(std::wstring(255, L'x').c_str(), L"已修复");  // fills a 256-character buffer exactly
  m_dlg.AddRepairRow(std::wstring(700, L'y').c_str(), L"已修复");
  EXPECT_EQ(GetListCellText(m_dlg.RepairList(), 0, 1), std::wstring(255, L'x'));
  EXPECT_EQ(GetListCellText(m_dlg.RepairList(), 1, 1), std::wstring(700, L'y'));
}

TEST_F(MainDlgTest, SelectDangerousTicksOnlyExactDangerRows) {
  SeedPlugins({L"危险", L"安全", L"危险 ", L"", L"危险"});
  SetListRowChecked(m_dlg.PluginList(), 1, true);  // already ticked rows stay ticked
  Command(IDC_LINK_SELECT_BAD);
  EXPECT_EQ(States(), (std::vector<int>{2, 2, 1, 1, 2}));
}

TEST_F(MainDlgTest, SelectAllTogglesAndSurvivesARefill) {
  SeedPlugins({L"危险", L"安全", L"安全"});
  Command(IDC_LINK_SELECT_ALL);
  EXPECT_EQ(States(), (std::vector<int>{2, 2, 2}));
  Command(IDC_LINK_SELECT_ALL);
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 1}));
  Command(IDC_LINK_SELECT_ALL);
  // Refilling the list does not reset the toggle: the next command unticks.
  SendMessageW(m_dlg.PluginList(), LVM_DELETEALLITEMS, 0, 0);
  SeedPlugins({L"安全", L"危险"}, 2);
  Command(IDC_LINK_SELECT_ALL);
  EXPECT_EQ(States(), (std::vector<int>{1, 1}));
}

// Pumps the dialog's messages and answers every question of the running pass with No, until the scan-and-kill
// button reads "开始查杀" again or the time is up.
// The finish dialog runs modally inside that pump, so another thread closes it and keeps its outcome line.
bool WaitForScanKillEnd(MainDlgTest* t, std::vector<std::wstring>* questions, std::wstring* outcome) {
  std::thread closer([outcome] {
    ui::AnsweredDialog finish = ui::AnswerDialog(GetCurrentProcessId(), L"注意", {IDC_FINISH_OUTCOME}, IDCANCEL, 60000);
    if (finish.found) *outcome = finish.texts[0];
  });
  bool ended = ui::WaitUntil(
      [&] {
        Pump();
        std::wstring q = ui::AnswerMessageBox(GetCurrentProcessId(), L"vorna免费杀毒", L"", IDNO, 0);
        if (!q.empty()) questions->push_back(q);
        return t->ButtonText() == L"开始查杀";
      },
      60000);
  closer.join();
  return ended;
}

TEST_F(MainDlgTest, ScanAndKillRunsTheRepairSequenceAndComesBack) {
  Command(IDC_SCAN_KILL);
  EXPECT_EQ(Text(IDC_SCAN_KILL), L"停止查杀");
  EXPECT_EQ(Text(IDC_BANNER_TEXT), L"正在扫描中。。。 ");
  std::vector<std::wstring> questions;
  std::wstring outcome;
  ASSERT_TRUE(WaitForScanKillEnd(this, &questions, &outcome));
  EXPECT_EQ(outcome.substr(0, 5), L"急救完成，");
  EXPECT_EQ(Text(IDC_BANNER_TEXT), L"vorna免费杀毒Tessaro");
  EXPECT_FALSE(m_dlg.StopRequested());
  std::vector<std::wstring> scans;
  for (int i = LogCount() - 1; i >= 0; --i)
    if (LogMessage(i).find(L"正在扫描") != std::wstring::npos) scans.push_back(LogMessage(i));
  EXPECT_EQ(scans.size(), 8u);
  EXPECT_EQ(scans.front(), L"正在扫描: 被禁用的注册表 \r\n");
}

TEST_F(MainDlgTest, SecondPressStopsThePassBetweenSteps) {
  Command(IDC_SCAN_KILL);
  // Hold the pass at its first question (a fresh prefix always has desktop items to ask about).
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        Pump();
        return ui::HasTopWindowTitled(GetCurrentProcessId(), L"vorna免费杀毒");
      },
      30000));
  Command(IDC_SCAN_KILL);  // asks to stop; the pass is never killed
  EXPECT_TRUE(m_dlg.StopRequested());
  EXPECT_EQ(Text(IDC_SCAN_KILL), L"停止查杀");
  std::vector<std::wstring> questions;
  std::wstring outcome;
  ASSERT_TRUE(WaitForScanKillEnd(this, &questions, &outcome));
  EXPECT_EQ(questions.size(), 1u) << "no question after the stop";
  EXPECT_FALSE(outcome.empty()) << "the finish dialog closes a stopped pass too";
  EXPECT_EQ(Text(IDC_BANNER_TEXT), L"vorna免费杀毒Tessaro");
}

}  // namespace
