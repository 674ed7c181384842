// The real Tessaro.exe, started and driven from this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/resource.h"
#include "app/tests/log_lines.h"
#include "app/tests/program_copy.h"
#include "tests/ui/ui_driver.h"

namespace {

// The main window's caption as WaitForWindow matches it; the offline tests wait for the same
// caption with a suffix.
const wchar_t kTitle[] = L"vorna免费杀毒Tessaro1.0.08.30";
const wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::wstring ExePath() { return ui::WindowsPath(ui::Env("TESSARO_EXE")); }

// The size leaves the last wchar_t of the zeroed buffer unused, so the value read always ends in a
// zero. The two bracketed results tell a missing key from a missing value in a failed expectation.
std::wstring RunOnceValue(const wchar_t* name) {
  wchar_t buf[256] = {};
  DWORD size = sizeof buf - sizeof(wchar_t);
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<no key>";
  LONG r = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::wstring(buf) : L"<none>";
}

// The stored size counts the terminating zero: (wcslen + 1) * 2 bytes. The ASSERT_EQ here returns
// only from this function, not from the calling test.
void SetRunOnceValue(const wchar_t* name, const wchar_t* value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Does nothing when the key cannot be opened.
void DeleteRunOnceValue(const wchar_t* name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
}

// At start-up the program must delete its stale RunOnce entry and leave the other entry alone. The
// window then shows one log line, the main buttons and none of the pass controls. Start must swap
// the button states and add the expected line to the log.
TEST(TessaroUi, StartsWithTitleLogAndStaleRunOnceDeleted) {
  SetRunOnceValue(L"PeltoKillerTools", L"C:\\old\\Tessaro.exe second_proc");
  SetRunOnceValue(L"TessaroTestOther", L"keep me");
  ui::Process app = ui::Process::Start(ExePath());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 20000);
  ASSERT_NE(dlg, nullptr);

  EXPECT_EQ(RunOnceValue(L"PeltoKillerTools"), L"<none>");
  EXPECT_EQ(RunOnceValue(L"TessaroTestOther"), L"keep me");
  // The test removes this value itself, since the program leaves it in place.
  DeleteRunOnceValue(L"TessaroTestOther");

  EXPECT_EQ(ui::ItemText(dlg, IDC_LINK_SITE), L"vorna杀毒安全网");
  auto lines = ui::ListBoxLines(GetDlgItem(dlg, IDC_LOG_BOX));
  ASSERT_EQ(lines.size(), 1u);
  // The first 20 characters of a log box line are its time stamp; the status text carries no
  // stamp.
  EXPECT_EQ(lines[0].substr(20), L"初始化成功!\n \r\n");
  EXPECT_EQ(ui::ItemText(dlg, IDC_STATUS), L"初始化成功!\n \r\n");
  for (int id : {IDC_START, IDC_STOP, IDC_GAME_REPAIR, IDC_OFFLINE_KIT, IDC_EXIT}) {
    EXPECT_TRUE(ui::IsItemEnabled(dlg, id)) << id;
    EXPECT_TRUE(ui::IsItemVisible(dlg, id)) << id;
  }
  for (int id : {IDC_SCAN_KILL, IDC_PLUGIN_LIST, IDC_SCAN_ONLY, IDC_LINK_SELECT_BAD, IDC_LINK_SELECT_ALL,
                 IDC_START_OFFLINE})
    EXPECT_FALSE(ui::IsItemVisible(dlg, id)) << id;

  ui::PressButton(dlg, IDC_START);
  // The button state changes in the other process, so it is polled for up to 5 s.
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000));
  EXPECT_TRUE(ui::IsItemEnabled(dlg, IDC_STOP));
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        auto logs = test::LogMessages(dlg);
        return std::find(logs.begin(), logs.end(), L"开始进行急救") != logs.end();
      },
      5000));
}

// A copy of the program with version.dat beside it runs offline. Its caption gets a suffix, and
// the game repair and offline kit buttons are disabled while Start stays enabled.
TEST(TessaroUi, OfflineModeFromVersionDat) {
  test::ProgramCopy copy(L"tessaro-offline");
  ASSERT_TRUE(copy.ok());
  copy.AddFile(L"version.dat");
  ui::Process app = ui::Process::Start(copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), L"vorna免费杀毒Tessaro1.0.08.30(离线版)", 20000);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(ui::IsItemEnabled(dlg, IDC_GAME_REPAIR));
  EXPECT_FALSE(ui::IsItemEnabled(dlg, IDC_OFFLINE_KIT));
  EXPECT_TRUE(ui::IsItemEnabled(dlg, IDC_START));
}

TEST(TessaroUi, OfflinePassLoadsTheEngineBesideTheProgram) {
  test::ProgramCopy copy(L"tessaro-offline-pass");
  ASSERT_TRUE(copy.ok());
  copy.AddFile(L"version.dat");
  // The fake engine is copied in under the engine's file name, beside the program. It reads its
  // script from the file named by TESSARO_FAKE_ENGINE.
  ASSERT_TRUE(copy.CopyIn(ui::WindowsPath(ui::Env("TESSARO_FAKE_ENGINE_DLL")), L"vplugeng.dll"));
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring script = std::wstring(temp) + L"tessaro-ui-engine.txt";
  HANDLE f = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  // 22 is the literal's length without its terminating zero.
  WriteFile(f, "plugin 4 2 ok|d|t|m|p\n", 22, &written, nullptr);
  CloseHandle(f);
  // The variable is set before Start, so the started process inherits it.
  SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE", script.c_str());  // inherited by the program

  ui::Process app = ui::Process::Start(copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), L"vorna免费杀毒Tessaro1.0.08.30(离线版)", 20000);
  ASSERT_NE(dlg, nullptr);
  ui::PressButton(dlg, IDC_START);
  ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000));
  // Each poll answers any pending message box with No and any dialog with Cancel, so the pass is
  // not held up. The pass has ended once Start is enabled and Stop is disabled again.
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", IDNO, 0);
        ui::AnswerDialog(app.Id(), L"注意", {}, IDCANCEL, 0);
        return ui::IsItemEnabled(dlg, IDC_START) && !ui::IsItemEnabled(dlg, IDC_STOP);
      },
      60000));
  auto logs = test::LogMessages(dlg);
  // Offline, the engine must load exactly once and the two online lines must never appear. The
  // plugin list's fourth column shows the status given in the script.
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"加载急救引擎成功!"), 1);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"正在检查更新.需要几分钟时间.请稍后....."), 0) << "offline";
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"正在修复系统文件，预计几分钟，请耐心等待"), 0) << "offline";
  EXPECT_EQ(ui::ListViewCell(GetDlgItem(dlg, IDC_PLUGIN_LIST), 0, 3), L"ok");
  DeleteFileW(script.c_str());
}

// With an engine DLL that lacks the factory, the last log line reports the failure. The line
// before it is the error code, ERROR_PROC_NOT_FOUND, written as decimal text.
TEST(TessaroUi, EngineWithoutFactoryFailsToLoad) {
  test::ProgramCopy copy(L"tessaro-no-factory");
  ASSERT_TRUE(copy.ok());
  copy.AddFile(L"version.dat");
  ASSERT_TRUE(copy.CopyIn(ui::WindowsPath(ui::Env("TESSARO_NO_FACTORY_DLL")), L"vplugeng.dll"));
  ui::Process app = ui::Process::Start(copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), L"vorna免费杀毒Tessaro1.0.08.30(离线版)", 20000);
  ASSERT_NE(dlg, nullptr);
  ui::PressButton(dlg, IDC_START);
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        auto logs = test::LogMessages(dlg);
        return !logs.empty() && logs.back() == L"引擎加载失败!";
      },
      20000));
  auto logs = test::LogMessages(dlg);
  // Reading at size() - 2 needs at least two lines, which the failure line and the code line
  // provide.
  EXPECT_EQ(logs[logs.size() - 2], std::to_wstring(ERROR_PROC_NOT_FOUND));
  EXPECT_FALSE(ui::IsItemEnabled(dlg, IDC_START));
  EXPECT_TRUE(ui::IsItemEnabled(dlg, IDC_STOP));
  ui::PressButton(dlg, IDC_STOP);  // no engine object: nothing happens
  // Stop gets 300 ms to log something, and the count must stay the same.
  Sleep(300);
  EXPECT_EQ(test::LogMessages(dlg).size(), logs.size());
}

TEST(TessaroUi, SecondProcessModeNeverShowsAWindowAndExitsWithZero) {
  // Both spellings of the argument must be accepted. Each poll checks the process's top-level
  // windows for a visible one, then checks for exit without waiting.
  for (const wchar_t* args : {L"second_proc", L"SECOND_PROC"}) {
    ui::Process app = ui::Process::Start(ExePath(), args);
    ASSERT_TRUE(app);
    ui::ProcessGuard guard(app);
    bool sawVisible = false;
    bool ended = ui::WaitUntil(
        [&] {
          for (HWND w : ui::TopWindows(app.Id()))
            if (IsWindowVisible(w)) sawVisible = true;
          return app.WaitForExit(0);
        },
        20000);
    ASSERT_TRUE(ended) << "still running: " << static_cast<const void*>(args);
    // Preset to a non-zero value, so an exit code that was never read cannot pass as 0.
    DWORD code = 99;
    app.WaitForExit(0, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(sawVisible);
  }
}

TEST(TessaroUi, ExitButtonEscapeAndCloseBoxEndTheProcessAtOnce) {
  enum How { kExitButton, kEscape, kCloseBox };
  // Each way of closing is tried on a fresh process with a pass started first. The process must
  // exit with code 0 within 10 s.
  for (How how : {kExitButton, kEscape, kCloseBox}) {
    ui::Process app = ui::Process::Start(ExePath());
    ASSERT_TRUE(app);
    ui::ProcessGuard guard(app);
    HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 20000);
    ASSERT_NE(dlg, nullptr);
    ui::PressButton(dlg, IDC_START);  // also while a pass is running
    ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000);
    switch (how) {
      case kExitButton:
        ui::PressButton(dlg, IDC_EXIT);
        break;
      case kEscape:
        // The Escape key goes to the log box, where a key press in that control would arrive, not
        // to the dialog itself.
        PostMessageW(GetDlgItem(dlg, IDC_LOG_BOX), WM_KEYDOWN, VK_ESCAPE, 0);
        break;
      case kCloseBox:
        PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    DWORD code = 99;
    ASSERT_TRUE(app.WaitForExit(10000, &code)) << how;
    EXPECT_EQ(code, 0u) << how;
  }
}

// Seeds three policy values of 1 under HKEY_CURRENT_USER and runs scan-and-kill. It then checks
// that the repair list names them first and in order, and that each value is now 0.
TEST(TessaroUi, ScanAndKillRepairsSeededPolicies) {
  const wchar_t kSystem[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const wchar_t kExplorer[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  struct Policy {
    const wchar_t* key;
    const wchar_t* value;
  } policies[] = {{kSystem, L"DisableRegistryTools"}, {kSystem, L"DisableCMD"}, {kExplorer, L"NoFolderOptions"}};
  for (const Policy& p : policies) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, p.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExW(key, p.value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }

  ui::Process app = ui::Process::Start(ExePath());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 20000);
  ASSERT_NE(dlg, nullptr);
  ui::PressButton(dlg, IDC_SCAN_KILL);
  // The button's caption changes while the scan runs and changes back when it ends, which the loop
  // below waits for.
  ASSERT_TRUE(ui::WaitUntil([&] { return ui::ItemText(dlg, IDC_SCAN_KILL) == L"停止查杀"; }, 5000));
  std::vector<std::wstring> questions;
  bool ended = ui::WaitUntil(
      [&] {
        // Every question box is answered No and its text kept; the test expects at least one.
        std::wstring q = ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", IDNO, 0);
        if (!q.empty()) questions.push_back(q);
        ui::AnswerDialog(app.Id(), L"注意", {}, IDCANCEL, 0);
        return ui::ItemText(dlg, IDC_SCAN_KILL) == L"开始查杀";
      },
      60000);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(questions.empty()) << "a fresh prefix has desktop items to ask about";
  EXPECT_EQ(ui::ItemText(dlg, IDC_BANNER_TEXT), L"vorna免费杀毒Tessaro");

  HWND rows = GetDlgItem(dlg, IDC_REPAIR_LIST);
  std::vector<std::wstring> labels;
  for (int r = 0; r < ui::ListViewRowCount(rows); ++r)
    labels.push_back(ui::ListViewCell(rows, r, 1) + L"|" + ui::ListViewCell(rows, r, 2));
  // The New-folder item may be repaired too, depending on the prefix; the policies come first, in order.
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0], L"禁用的注册表|已修复");
  EXPECT_EQ(labels[1], L"禁用的任务管理器|已修复");
  EXPECT_EQ(labels[2], L"禁用的文件夹选项|已修复");
  for (const Policy& p : policies) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, p.key, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // data starts at 7, so a query that writes nothing cannot look like a repaired 0.
    DWORD data = 7, size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, p.value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, 0u) << "set to 0, not deleted";
    // The test removes the values itself, so they do not stay in the prefix.
    RegDeleteValueW(key, p.value);
    RegCloseKey(key);
  }
}

}  // namespace
