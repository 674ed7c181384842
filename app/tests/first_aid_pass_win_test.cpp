// The first-aid pass without a window: its view is a recorder, its engine the scripted stand-in loaded from the
// application-data folder as "vplugeng.dll", its repair sequence a stand-in, so nothing depends on the prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/first_aid_pass_win.h"
#include "app/tests/fake_engine_files_win.h"
#include "support/win/process_flags_win.h"
#include "tests/win/tools_log_capture_win.h"

namespace {

void NoSystemFileStep(IRepairHost&) {}

class RecordingView : public IPassView {
public:
  struct Row {
    PluginRowText text;
    std::wstring name, state;
    bool ticked;
  };
  std::vector<Row> rows;
  std::vector<std::wstring> logs, repairStates;
  int ends = 0, workerEnds = 0, sequences = 0;
  // Which rows the user keeps ticked when the scan ends (null: as the pass ticked them).
  bool (*userTicks)(int row) = nullptr;

  void Log(const wchar_t* message) override { logs.push_back(message); }
  void AddRepairRow(const wchar_t*, const wchar_t* state) override { repairStates.push_back(state); }
  bool Ask(const wchar_t*, const wchar_t*, AskButtons) override { return false; }
  bool StopRequested() override { return false; }
  void ClearPluginRows() override { rows.clear(); }
  int AddPluginRow(const PluginRowText& text, bool ticked) override {
    rows.push_back({text, text.name, L"未清理", ticked});
    return static_cast<int>(rows.size()) - 1;
  }
  void SetPluginRowState(int row, const wchar_t* state) override { rows.at(static_cast<size_t>(row)).state = state; }
  bool IsPluginRowTicked(int row) override { return userTicks ? userTicks(row) : rows.at(static_cast<size_t>(row)).ticked; }
  int RepairRowCount() override { return static_cast<int>(repairStates.size()); }
  void SetRepairRowState(int row, const wchar_t* state) override { repairStates.at(static_cast<size_t>(row)) = state; }
  void ShowPassEnd() override { ++ends; }
  void FirstAidWorkerEnded(bool engineRan) override { workerEnds += engineRan ? 1 : 100; }
};

RecordingView* g_view = nullptr;
int CountingSequence(IRepairHost&, const RepairSequenceParts&) {
  ++g_view->sequences;
  return 0;
}

// Stands in for the engine download: says in the log that it ran, so that a test sees where in the pass it did.
int RecordingDownload(IUpdateHost& host) {
  host.Log(L"(download)");
  return 1;
}

class FirstAidPassTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test::InstallFakeEngine());
    SetEngineDownloadForTest(RecordingDownload);
    // The rows watched here are the engine's and the repair sequence's: the indexed system file item, which
    // would add its own for this prefix's settings, is tested by itself and through the real program.
    SetSystemFileStepForTest(NoSystemFileStep);
    g_offlineMode = 0;
    g_view = &m_view;
    m_pass.SetRepairSequence(CountingSequence);
  }

  // Runs a whole pass on this thread, as the dialog's worker would.
  void RunPass(const std::string& script) {
    ASSERT_TRUE(m_engine.Script(script));
    m_pass.Prepare();
    CFirstAidCallbacks callbacks(m_pass);
    m_pass.RunWorker(&callbacks);
  }
  std::string CleanCall() { return m_engine.CleanCall(); }

  test::ToolsLogCapture m_log;
  RecordingView m_view;
  volatile LONG m_userStopped = 0;
  CFirstAidPass m_pass{m_view, m_userStopped};
  test::FakeEngineFiles m_engine{L"tessaro-fake-pass"};
};

// Online, the download runs after the update line and before the load; offline, neither runs. The set the load
// takes is the signed one installed for the test.
TEST_F(FirstAidPassTest, OnlinePassDownloadsBeforeItLoadsTheEngine) {
  RunPass("");
  auto at = [&](const wchar_t* line) {
    return std::find(m_view.logs.begin(), m_view.logs.end(), line) - m_view.logs.begin();
  };
  ASSERT_LT(at(L"(download)"), static_cast<ptrdiff_t>(m_view.logs.size()));
  EXPECT_EQ(at(L"正在检查更新.需要几分钟时间.请稍后....."), at(L"(download)") - 1);
  EXPECT_LT(at(L"(download)"), at(L"加载急救引擎成功!\n"));
  EXPECT_LT(at(L"加载急救引擎成功!\n"), static_cast<ptrdiff_t>(m_view.logs.size()));
}

TEST_F(FirstAidPassTest, RowsAreKeptAsDataAndSettledByTheirResults) {
  RunPass(
      "plugin 7 3 好插件|d|BHO|m|C:\\good.dll\n"
      "plugin 9 4 恶意插件|d|工具栏|m|C:\\bad.dll\n"
      "plugin 11 4 顽固插件|d|BHO|m|C:\\stuck.dll\nresult 11 8000000D\n");
  EXPECT_EQ(m_view.sequences, 1) << "the repair sequence runs once, when the engine's pass begins";
  ASSERT_EQ(m_view.rows.size(), 3u);
  EXPECT_EQ(m_view.rows[0].text.number, 7);
  EXPECT_EQ(std::wstring(m_view.rows[1].text.level), L"危险");
  EXPECT_FALSE(m_view.rows[0].ticked);
  EXPECT_TRUE(m_view.rows[1].ticked);
  EXPECT_EQ(CleanCall(), "clean 2 9 11");
  EXPECT_EQ(m_view.rows[0].state, L"未清理");
  EXPECT_EQ(m_view.rows[1].state, L"清除成功");
  EXPECT_EQ(m_view.rows[2].state, L"需要专杀");
  EXPECT_EQ(m_view.repairStates, (std::vector<std::wstring>{L"已修复", L"修复失败"}));
  EXPECT_TRUE(RestartRequested());
  EXPECT_EQ(m_view.logs.back(), L"急救完成!");
  EXPECT_EQ(m_view.ends, 1);
  EXPECT_EQ(m_view.workerEnds, 1) << "the worker ends once, after an engine that ran";
  EXPECT_EQ(WaitForSingleObject(m_pass.WrittenEvent(), 0), WAIT_OBJECT_0);
}

TEST_F(FirstAidPassTest, OnlyThe1024FirstTickedRowsAreCleaned) {
  // 1,026 plug-ins; the user keeps every row but the first ticked.
  std::string script = "plugin 5000 3 p|d|t|m|x\n";
  for (int i = 1; i <= 1025; ++i) script += "plugin " + std::to_string(i) + " 3 p|d|t|m|x\n";
  m_view.userTicks = [](int row) { return row != 0; };
  RunPass(script);
  ASSERT_EQ(m_view.rows.size(), 1026u);
  std::string clean = CleanCall();
  EXPECT_EQ(clean.rfind("clean 1024 1 2 3 ", 0), 0u) << clean.substr(0, 40);
  EXPECT_NE(clean.find(" 1024"), std::string::npos);
  EXPECT_EQ(clean.find(" 1025"), std::string::npos);
  EXPECT_EQ(clean.find(" 5000"), std::string::npos) << "unticked";
  EXPECT_EQ(m_view.rows[1024].state, L"清除成功");
  EXPECT_EQ(m_view.rows[1025].state, L"未清理");
}

}  // namespace
