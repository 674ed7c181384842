// The real Tessaro.exe's "网游修复", against the vendor server on the build's configured address
// (tests/http/with-servers with NET_VENDOR_LISTEN=configured): its content holds the installer stand-ins, which
// append their own names to TESSARO_URL_LOG (inherited from here through the program); an .msi opens through
// the URL recorder, which appends the path it was given.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/resource.h"
#include "config_fix/tests/damaged_crossfire_win.h"
#include "config_fix/tests/game_fixture_win.h"
#include "config_fix/tests/msi_open_command_win.h"
#include "tests/e2e/log_lines_win.h"
#include "tests/e2e/program_copy_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/tools_log_file_win.h"

namespace {

const wchar_t kTitle[] = L"vorna免费杀毒Tessaro1.0.08.30";
const wchar_t kInstallerQuestion[] = L"是否下载常用的网游组件并安装,是否下载?";
const wchar_t* const kInstallers[] = {L"dxwebsetup.exe", L"vcredist2005.exe", L"xliveredist.msi"};

std::wstring CommonAppData() {
  wchar_t folder[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return std::wstring(folder) + L"\\";
}

// The installers and the list's copy the program keeps beside them, gone before and after each test.
void RemoveInstallers() {
  for (const wchar_t* name : kInstallers) DeleteFileW((CommonAppData() + name).c_str());
  DeleteFileW((CommonAppData() + L"vorna_dx_manifest.txt").c_str());
  DeleteFileW((CommonAppData() + L"vorna_dx_manifest.sig").c_str());
}

class GameRepairUi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ui::Env("NET_VENDOR_LISTEN"), "configured") << "the program asks the build's configured address";
    ASSERT_TRUE(m_copy.ok());
    ASSERT_TRUE(m_msiOpen.PointAt(ui::WindowsPath(ui::Env("TESSARO_URL_RECORDER"))));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_started = std::wstring(temp) + L"tessaro-game-started.txt";
    DeleteFileW(m_started.c_str());
    SetEnvironmentVariableW(L"TESSARO_URL_LOG", m_started.c_str());  // inherited by the program and its installers
    RemoveInstallers();
  }
  void TearDown() override {
    DeleteFileW(m_started.c_str());
    RemoveInstallers();
  }

  // The file names the started installers recorded, once there are `count` (or after 20 s).
  std::vector<std::wstring> Started(size_t count) const {
    std::vector<std::wstring> names;
    ui::WaitUntil(
        [&] {
          names.clear();
          const std::string all = test::ReadFileBytes(m_started);
          for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string line = all.substr(at, nl - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            line = line.substr(line.find_last_of('\\') + 1);
            names.push_back(std::wstring(line.begin(), line.end()));
          }
          return names.size() >= count;
        },
        20000);
    return names;
  }

  // Waits for the finish dialog, reads its outcome line and closes it with 取消.
  static std::wstring CloseFinishDialog(DWORD pid) {
    ui::AnsweredDialog finish = ui::AnswerDialog(pid, L"注意", {IDC_FINISH_OUTCOME}, IDCANCEL, 30000);
    return finish.found ? finish.texts[0] : L"<no finish dialog>";
  }

  test::ProgramCopy m_copy{L"tessaro-game-repair"};
  test::MsiOpenCommand m_msiOpen;
  std::wstring m_started;
};

TEST_F(GameRepairUi, NoGameCancelWritesToolsLogThenOkStartsTheInstallersInOrder) {
  test::ToolsLogKeeper toolsLog;
  ui::Process app = ui::Process::Start(m_copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 30000);
  ASSERT_NE(dlg, nullptr);
  HWND repairs = GetDlgItem(dlg, IDC_REPAIR_LIST);

  // No game on this machine: no row, the installer question all the same; Cancel goes to Tools.log and the
  // finish dialog.
  ui::PressButton(dlg, IDC_GAME_REPAIR);
  EXPECT_NE(ui::AnswerMessageBox(app.Id(), L"提示", kInstallerQuestion, IDCANCEL, 30000), L"");
  EXPECT_EQ(CloseFinishDialog(app.Id()).substr(0, 5), L"急救完成，");
  EXPECT_EQ(ui::ListViewRowCount(repairs), 0);
  // The text since the start, in the ANSI code page (an English system writes question marks for it).
  EXPECT_NE(toolsLog.Added().find(test::Ansi(L"初始化成功!")), std::string::npos) << toolsLog.Added();
  const auto logs = test::LogMessages(dlg);
  EXPECT_NE(std::find(logs.begin(), logs.end(), L"正在扫描: 网游问题"), logs.end());
  EXPECT_TRUE(Started(0).empty());

  // OK: the three stand-ins, in order, xliveredist after its own question.
  ui::PressButton(dlg, IDC_GAME_REPAIR);
  EXPECT_NE(ui::AnswerMessageBox(app.Id(), L"提示", kInstallerQuestion, IDOK, 30000), L"");
  ASSERT_TRUE(ui::WaitUntil([&] { return ui::HasTopWindowTitled(app.Id(), L"提示"); }, 60000));
  EXPECT_EQ(Started(2), (std::vector<std::wstring>{L"dxwebsetup.exe", L"vcredist2005.exe"}))
      << "the first two started, xliveredist waits for its question";
  EXPECT_NE(ui::AnswerMessageBox(app.Id(), L"提示", L"下载xliveredist", IDOK, 10000), L"");
  EXPECT_EQ(CloseFinishDialog(app.Id()).substr(0, 5), L"急救完成，");
  EXPECT_EQ(Started(3), (std::vector<std::wstring>{L"dxwebsetup.exe", L"vcredist2005.exe", L"xliveredist.msi"}));
  EXPECT_EQ(ui::ListViewRowCount(repairs), 0);
}

// A crossfire whose client DLL was damaged: Yes repairs it from the server's clean copy, and the row says so.
TEST_F(GameRepairUi, ADamagedGameRepairedShowsItsRow) {
  test::DamagedCrossfire game;
  ASSERT_TRUE(game.ok);

  ui::Process app = ui::Process::Start(m_copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 30000);
  ASSERT_NE(dlg, nullptr);
  ui::PressButton(dlg, IDC_GAME_REPAIR);
  EXPECT_NE(ui::AnswerMessageBox(app.Id(), L"网游修复", L"请慎重选择", IDYES, 60000), L"");
  EXPECT_NE(ui::AnswerMessageBox(app.Id(), L"提示", kInstallerQuestion, IDCANCEL, 60000), L"");
  EXPECT_EQ(CloseFinishDialog(app.Id()).substr(0, 5), L"急救完成，");
  HWND repairs = GetDlgItem(dlg, IDC_REPAIR_LIST);
  ASSERT_EQ(ui::ListViewRowCount(repairs), 1);
  EXPECT_EQ(ui::ListViewCell(repairs, 0, 1), L"网游问题");
  EXPECT_EQ(ui::ListViewCell(repairs, 0, 2), L"已修复");
  EXPECT_TRUE(test::FileBytes(game.client) == game.clean) << "the clean copy is in place";
  const auto logs = test::LogMessages(dlg);
  EXPECT_NE(std::find(logs.begin(), logs.end(), L"发现网游问题,修复"), logs.end());
  EXPECT_TRUE(Started(0).empty());
}

}  // namespace
