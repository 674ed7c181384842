// The real Tessaro.exe, started and driven from this process.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/e2e/log_lines_win.h"
#include "tests/e2e/clean_machine_win.h"
#include "tests/e2e/program_copy_win.h"
#include "tests/win/tools_log_file_win.h"
#include "support/win/handle_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

// Title of the main window in online mode. Offline copies are looked up by a longer title.
const wchar_t kTitle[] = L"vorna免费杀毒Tessaro1.0.08.30";
const wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The program's path comes from the TESSARO_EXE environment variable, passed through
// ui::WindowsPath.
std::wstring ExePath() { return ui::WindowsPath(ui::Env("TESSARO_EXE")); }

std::wstring RunOnceValue(const wchar_t* name) {
  wchar_t buf[256] = {};
  DWORD size = sizeof buf - sizeof(wchar_t);
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<no key>";
  LONG r = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::wstring(buf) : L"<none>";
}

// ASSERT_EQ inside a void helper only returns from the helper. The calling test goes on running
// after a failed open.
void SetRunOnceValue(const wchar_t* name, const wchar_t* value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void DeleteRunOnceValue(const wchar_t* name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
}

// Seeds a stale RunOnce entry that the program must delete at startup, and an unrelated entry that
// must survive. The test removes the second entry itself afterwards.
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
  DeleteRunOnceValue(L"TessaroTestOther");

  EXPECT_EQ(ui::ItemText(dlg, IDC_LINK_SITE), L"vorna杀毒安全网");
  auto lines = ui::ListBoxLines(GetDlgItem(dlg, IDC_LOG_BOX));
  // Exactly one log line is expected at startup. Its first 20 characters are skipped before the
  // comparison.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20), L"初始化成功!\n \r\n");
  EXPECT_EQ(ui::ItemText(dlg, IDC_STATUS), L"初始化成功!\n \r\n");
  // Exactly five buttons must be visible and enabled on a fresh start. The six items in the next
  // loop must be hidden.
  for (int id : {IDC_START, IDC_STOP, IDC_GAME_REPAIR, IDC_OFFLINE_KIT, IDC_EXIT}) {
    EXPECT_TRUE(ui::IsItemEnabled(dlg, id)) << id;
    EXPECT_TRUE(ui::IsItemVisible(dlg, id)) << id;
  }
  for (int id : {IDC_SCAN_KILL, IDC_PLUGIN_LIST, IDC_SCAN_ONLY, IDC_LINK_SELECT_BAD, IDC_LINK_SELECT_ALL,
                 IDC_START_OFFLINE})
    EXPECT_FALSE(ui::IsItemVisible(dlg, id)) << id;

  ui::PressButton(dlg, IDC_START);
  // Pressing Start must disable Start within 5 seconds and leave Stop enabled. The log line is
  // then polled for another 5 seconds.
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000));
  EXPECT_TRUE(ui::IsItemEnabled(dlg, IDC_STOP));
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        auto logs = test::LogMessages(dlg);
        return std::find(logs.begin(), logs.end(), L"开始进行急救") != logs.end();
      },
      5000));
}

// The presence of version.dat beside the copied program selects offline mode. That mode is seen in
// the longer title and in the two disabled buttons.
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
  ASSERT_TRUE(copy.InstallEngineFolder(ui::WindowsPath(ui::Env("TESSARO_FAKE_ENGINE_DIR"))));
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring script = std::wstring(temp) + L"tessaro-ui-engine.txt";
  HANDLE f = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  // 22 is the exact byte length of the script line: "plugin 4 2 ok|d|t|m|p" is 21 characters, plus
  // the newline.
  WriteFile(f, "plugin 4 2 ok|d|t|m|p\n", 22, &written, nullptr);
  CloseHandle(f);
  SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE", script.c_str());  // inherited by the program

  ui::Process app = ui::Process::Start(copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), L"vorna免费杀毒Tessaro1.0.08.30(离线版)", 20000);
  ASSERT_NE(dlg, nullptr);
  ui::PressButton(dlg, IDC_START);
  ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000));
  // Each poll answers any message box with IDNO and any matching dialog with IDCANCEL. The pass
  // ends when Start is enabled again and Stop is disabled, within at most 60 seconds.
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", IDNO, 0);
        ui::AnswerDialog(app.Id(), L"注意", {}, IDCANCEL, 0);
        return ui::IsItemEnabled(dlg, IDC_START) && !ui::IsItemEnabled(dlg, IDC_STOP);
      },
      60000));
  auto logs = test::LogMessages(dlg);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"加载急救引擎成功!"), 1);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"正在检查更新.需要几分钟时间.请稍后....."), 0) << "offline";
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"正在修复系统文件，预计几分钟，请耐心等待"), 0) << "offline";
  // Column 3 of row 0 of the plug-in list must show the status given in the script line.
  EXPECT_EQ(ui::ListViewCell(GetDlgItem(dlg, IDC_PLUGIN_LIST), 0, 3), L"ok");
  DeleteFileW(script.c_str());
}

// An offline copy's window: presses "开始急救" and waits until the pass says the engine did not load. The window,
// or null when it did not come up or the pass never said so.
HWND PassUntilTheEngineFailsToLoad(const ui::Process& app) {
  // Returns null either when the window does not appear within 20 seconds or when the last log
  // line is not the failure message within 20 seconds.
  HWND dlg = ui::WaitForWindow(app.Id(), L"vorna免费杀毒Tessaro1.0.08.30(离线版)", 20000);
  if (!dlg) return nullptr;
  ui::PressButton(dlg, IDC_START);
  const bool failed = ui::WaitUntil(
      [&] {
        auto logs = test::LogMessages(dlg);
        return !logs.empty() && logs.back() == L"引擎加载失败!";
      },
      20000);
  return failed ? dlg : nullptr;
}

TEST(TessaroUi, EngineWithoutFactoryFailsToLoad) {
  test::ProgramCopy copy(L"tessaro-no-factory");
  ASSERT_TRUE(copy.ok());
  copy.AddFile(L"version.dat");
  ASSERT_TRUE(copy.InstallEngineFolder(ui::WindowsPath(ui::Env("TESSARO_NO_FACTORY_DIR"))));
  ui::Process app = ui::Process::Start(copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = PassUntilTheEngineFailsToLoad(app);
  ASSERT_NE(dlg, nullptr);
  auto logs = test::LogMessages(dlg);
  // The line before the failure message holds the numeric error, as decimal text.
  EXPECT_EQ(logs[logs.size() - 2], std::to_wstring(ERROR_PROC_NOT_FOUND));
  EXPECT_FALSE(ui::IsItemEnabled(dlg, IDC_START));
  EXPECT_TRUE(ui::IsItemEnabled(dlg, IDC_STOP));
  // After the failed load, Stop stays enabled, but pressing it must add no log line and must leave
  // Start disabled.
  ui::PressButton(dlg, IDC_STOP);  // no engine object: nothing happens
  ASSERT_TRUE(ui::WaitForPostedMessages(GetDlgItem(dlg, IDC_LOG_BOX), 5000)) << "the command was handled";
  EXPECT_EQ(test::LogMessages(dlg).size(), logs.size());
  EXPECT_FALSE(ui::IsItemEnabled(dlg, IDC_START));
}

// The engine folder is checked against its signed manifest before anything of it is loaded: one damaged file
// refuses the whole set with the image-hash error, and the line names the file refused.
TEST(TessaroUi, EngineFolderThatFailsItsCheckIsNotLoaded) {
  struct Row {
    const wchar_t* damaged;  // one byte flipped
    const wchar_t* refused;  // the file the log names
  } rows[] = {
      {L"vplugeng.dll", L"vplugeng.dll"},
      {L"vplugext.dll", L"vplugext.dll"},
      {L"data\\pluginlib.dat", L"data\\pluginlib.dat"},
      {L"data\\manifest.txt", L"data\\manifest.sig"},  // the signature no longer holds over it
  };
  // Each row gets a fresh program copy, so only one file is damaged per run.
  for (const Row& r : rows) {
    test::ProgramCopy copy(L"tessaro-damaged-engine");
    ASSERT_TRUE(copy.ok());
    copy.AddFile(L"version.dat");
    ASSERT_TRUE(copy.InstallEngineFolder(ui::WindowsPath(ui::Env("TESSARO_FAKE_ENGINE_DIR"))));
    std::string bytes = test::ReadFileBytes(copy.folder() + r.damaged);
    ASSERT_GT(bytes.size(), 40u) << r.damaged;
    // Flips the lowest bit of the middle byte. For a 100-byte file that is byte 50. The size check
    // above guarantees the file is long enough for this.
    bytes[bytes.size() / 2] ^= 0x01;
    ASSERT_TRUE(test::WriteFileBytes(copy.folder() + r.damaged, bytes));

    ui::Process app = ui::Process::Start(copy.exe());
    ASSERT_TRUE(app);
    ui::ProcessGuard guard(app);
    HWND dlg = PassUntilTheEngineFailsToLoad(app);
    ASSERT_NE(dlg, nullptr) << r.damaged;
    auto logs = test::LogMessages(dlg);
    ASSERT_GE(logs.size(), 3u);
    // The third-from-last line names the refused file by its full path: the copy folder plus the
    // relative name in the row.
    EXPECT_EQ(logs[logs.size() - 3], L"文件校验失败:" + copy.folder() + r.refused) << r.damaged;
    EXPECT_EQ(logs[logs.size() - 2], L"577") << r.damaged;
    EXPECT_EQ(std::count(logs.begin(), logs.end(), L"加载急救引擎成功!"), 0) << r.damaged;
  }
}

TEST(TessaroUi, SecondProcessModeNeverShowsAWindowAndExitsWithZero) {
  // The argument is tried in two letter cases, so the program must match it without regard to
  // case.
  for (const wchar_t* args : {L"second_proc", L"SECOND_PROC"}) {
    ui::Process app = ui::Process::Start(ExePath(), args);
    ASSERT_TRUE(app);
    ui::ProcessGuard guard(app);
    bool sawVisible = false;
    bool ended = ui::WaitUntil(
        [&] {
          // Every poll checks all top-level windows of the process, so a window shown even briefly
          // sets sawVisible.
          for (HWND w : ui::TopWindows(app.Id()))
            if (IsWindowVisible(w)) sawVisible = true;
          return app.WaitForExit(0);
        },
        20000);
    ASSERT_TRUE(ended) << "still running: " << static_cast<const void*>(args);
    // Starts at 99 so that an exit code that was never read fails the zero check.
    DWORD code = 99;
    app.WaitForExit(0, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(sawVisible);
  }
}

enum class ExitBy { kExitButton, kEscape, kCloseBox };

// The three ways to ask for exit: the Exit button, Escape posted to the log box, and SC_CLOSE
// posted to the dialog.
void AskToExit(HWND dlg, ExitBy how) {
  switch (how) {
    case ExitBy::kExitButton:
      ui::PressButton(dlg, IDC_EXIT);
      break;
    case ExitBy::kEscape:
      PostMessageW(GetDlgItem(dlg, IDC_LOG_BOX), WM_KEYDOWN, VK_ESCAPE, 0);
      break;
    case ExitBy::kCloseBox:
      PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

TEST(TessaroUi, ExitWithoutAPassEndsTheProcessAtOnce) {
  // A fresh process is started for each way. With no pass running, it must end within 10 seconds
  // with exit code 0.
  for (ExitBy how : {ExitBy::kExitButton, ExitBy::kEscape, ExitBy::kCloseBox}) {
    ui::Process app = ui::Process::Start(ExePath());
    ASSERT_TRUE(app);
    ui::ProcessGuard guard(app);
    HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 20000);
    ASSERT_NE(dlg, nullptr);
    AskToExit(dlg, how);
    DWORD code = 99;
    ASSERT_TRUE(app.WaitForExit(10000, &code)) << static_cast<int>(how);
    EXPECT_EQ(code, 0u) << static_cast<int>(how);
  }
}

// An offline copy of the program with the scripted engine beside it, on a machine where the repair sequence
// finds nothing to ask about, so that a pass goes straight to the plug-ins.
class EnginePassFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_machine.Prepare());
    ASSERT_TRUE(m_copy.ok());
    ASSERT_TRUE(m_copy.AddFile(L"version.dat"));
    ASSERT_TRUE(m_copy.InstallEngineFolder(ui::WindowsPath(ui::Env("TESSARO_FAKE_ENGINE_DIR"))));
    m_script = m_copy.folder() + L"engine-script.txt";
    m_calls = m_copy.folder() + L"engine-calls.txt";
    // Both variables are set in this process before the program starts, so the program started by
    // StartPassUntil inherits them.
    SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE", m_script.c_str());  // inherited by the program
    SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE_LOG", m_calls.c_str());
    // Named per test process: a program left over from an earlier run cannot set it.
    m_holdName = L"TessaroUiTestHold" + std::to_wstring(GetCurrentProcessId());
    // A manual-reset event, created unset. Once set, it stays set, so the test loop resets it
    // before each held clean-up.
    m_hold.reset(CreateEventW(nullptr, TRUE, FALSE, m_holdName.c_str()));
    ASSERT_TRUE(m_hold);
  }
  void TearDown() override {
    // Kill runs only when a program was started, whatever assertion stopped the test.
    if (m_app) m_app.Kill();  // whatever failed, no program outlives the test
    SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE_LOG", nullptr);
    DeleteFileW(m_script.c_str());
    DeleteFileW(m_calls.c_str());
  }

  // Deletes the calls file after writing the script, so EngineNoted sees only calls from the next
  // run.
  void Script(const std::string& text) {
    ASSERT_TRUE(test::WriteFileBytes(m_script, text));
    DeleteFileW(m_calls.c_str());
  }
  // A malicious plug-in whose clean-up holds inside CleanPlugins until m_hold is set.
  void ScriptHeldCleanUp() {
    // Copies one char per wchar_t. This works here because the name holds only ASCII letters and
    // digits.
    std::string name(m_holdName.begin(), m_holdName.end());
    Script("plugin 5 5 held|d|t|m|p\nclean hold " + name + "\n");
  }
  bool EngineNoted(const std::string& call) {
    // Adding a leading newline and requiring newlines on both sides matches whole lines only. For
    // example, "held\nstop\n" becomes "\nheld\nstop\n", which contains "\nstop\n", while "stop"
    // alone would not match the line "stopped".
    std::string calls = "\n" + test::ReadFileBytes(m_calls);
    return calls.find("\n" + call + "\n") != std::string::npos;
  }

  // Starts the program and a pass, and waits until the engine notes the call.
  void StartPassUntil(const std::string& call) {
    m_app = ui::Process::Start(m_copy.exe());
    ASSERT_TRUE(m_app);
    m_dlg = ui::WaitForWindow(m_app.Id(), L"vorna免费杀毒Tessaro1.0.08.30(离线版)", 20000);
    ASSERT_NE(m_dlg, nullptr);
    ui::PressButton(m_dlg, IDC_START);
    // Waits up to 30 seconds for the call to appear in the calls file.
    ASSERT_TRUE(ui::WaitUntil([&] { return EngineNoted(call); }, 30000)) << call;
  }

  test::CleanMachine m_machine;
  test::ProgramCopy m_copy{L"tessaro-exit"};
  test::ToolsLogKeeper m_toolsLog;
  std::wstring m_script, m_calls, m_holdName;
  RezIru::KernelHandle m_hold;
  ui::Process m_app;
  HWND m_dlg = nullptr;
};

std::wstring Joined(const std::vector<std::wstring>& lines) {
  std::wstring all;
  // Every line, including the last, is followed by "\n", which is why the expected strings end
  // with one.
  for (const auto& l : lines) all += l + L"\n";
  return all;
}

// 2 + 69 + 4 = 75 bytes: a CRLF, 69 '=' characters, then two CRLFs.
const std::string kTrailer = "\r\n" + std::string(69, '=') + "\r\n\r\n";

// The messages of one pass written to Tools.log, between its "StartTime:" header and its trailer, which must
// both be there.
std::vector<std::wstring> PassMessages(const std::string& written) {
  // The header ends at the first blank line. The body runs from there to just before the trailer.
  // For example, if the header's CRLF CRLF starts at byte 30, the body is the bytes from 34 up to
  // size - 75. The size check keeps that length from going negative.
  const size_t body = written.find("\r\n\r\n");
  if (written.rfind("StartTime:", 0) != 0 || body == std::string::npos || written.size() < body + 4 + kTrailer.size() ||
      written.compare(written.size() - kTrailer.size(), kTrailer.size(), kTrailer) != 0)
    return {L"<not one whole pass>"};
  return test::ToolsLogMessages(written.substr(body + 4, written.size() - kTrailer.size() - body - 4));
}

TEST_F(EnginePassFixture, ExitDuringAPassStopsItAndWaitsForItsEnd) {
  for (ExitBy how : {ExitBy::kExitButton, ExitBy::kEscape, ExitBy::kCloseBox}) {
    SCOPED_TRACE(static_cast<int>(how));
    // The previous way's SetEvent left the event set, so it must be cleared before the next held
    // clean-up starts.
    ResetEvent(m_hold.get());
    ScriptHeldCleanUp();
    ASSERT_NO_FATAL_FAILURE(StartPassUntil("held"));

    AskToExit(m_dlg, how);
    // Only the start of the status text is compared, using rfind at position 0.
    ASSERT_TRUE(ui::WaitUntil(
        [&] { return ui::ItemText(m_dlg, IDC_STATUS).rfind(L"正在停止急救,请稍候...", 0) == 0; }, 10000))
        << ui::ItemText(m_dlg, IDC_STATUS);
    EXPECT_TRUE(EngineNoted("stop")) << "the engine is asked to stop";
    for (int id : {IDC_START, IDC_STOP, IDC_EXIT, IDC_GAME_REPAIR, IDC_OFFLINE_KIT})
      EXPECT_FALSE(ui::IsItemEnabled(m_dlg, id)) << id;
    // Still there, still answering, and starting nothing new while the pass stops.
    ui::PressButton(m_dlg, IDC_START);
    ASSERT_TRUE(ui::WaitForPostedMessages(GetDlgItem(m_dlg, IDC_LOG_BOX), 5000)) << "the window answers";
    // While the clean-up is held, the program must still be running after 500 ms.
    EXPECT_FALSE(m_app.WaitForExit(500)) << "ended inside the clean-up";
    auto logs = test::LogMessages(m_dlg);
    // The Start press during stopping must not begin a second pass, so the start line appears
    // exactly once.
    EXPECT_EQ(std::count(logs.begin(), logs.end(), L"开始进行急救"), 1) << Joined(logs);

    // The clean-up's result and the pass's end reach the dialog through SendMessage while it waits.
    SetEvent(m_hold.get());
    DWORD code = 99;
    ASSERT_TRUE(m_app.WaitForExit(20000, &code)) << "the pass ended, so must the program";
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(EngineNoted("finished"));
    // The pass wrote its log itself, the exit's line in it, and the exit added nothing of its own.
    EXPECT_EQ(Joined(PassMessages(m_toolsLog.Added())),
              L"加载急救引擎成功!\n开始系统急救.....\n正在进行扫描!\n恶意插件:held\n正在停止急救,请稍候...\n");
    // Writes the log's earlier bytes back before the next exit way runs.
    test::WriteFileBytes(m_toolsLog.path(), m_toolsLog.before());
  }
}

TEST_F(EnginePassFixture, ExitGivesUpOnAPassThatNeverEndsAfterSixtySecondsAndLogsIt) {
  ScriptHeldCleanUp();  // never released
  ASSERT_NO_FATAL_FAILURE(StartPassUntil("held"));
  // GetTickCount differences are unsigned, so the subtraction stays correct across a wrap. 59000
  // leaves one second of slack below the sixty-second bound.
  const DWORD asked = GetTickCount();
  ui::PressButton(m_dlg, IDC_EXIT);
  DWORD code = 99;
  ASSERT_TRUE(m_app.WaitForExit(90000, &code));
  const DWORD waited = GetTickCount() - asked;
  EXPECT_EQ(code, 0u);
  EXPECT_GE(waited, 59000u);
  // The pass never wrote its log: the exit did, with the pass's lines so far, its own two and the trailer.
  EXPECT_EQ(Joined(PassMessages(m_toolsLog.Added())),
            L"加载急救引擎成功!\n开始系统急救.....\n正在进行扫描!\n恶意插件:held\n正在停止急救,请稍候...\n"
            L"等待急救停止超过60秒,强制退出!\n");
}

// The quarantine entries under the all-users application data, by folder name.
std::vector<std::wstring> QuarantineEntries() {
  // Lists subfolders of vplug_quarantine under the all-users application data folder, as full
  // paths. It skips "." and "..", and returns an empty list if the folder cannot be searched.
  wchar_t common[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((std::wstring(common) + L"\\vplug_quarantine\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
      names.push_back(std::wstring(common) + L"\\vplug_quarantine\\" + name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

TEST_F(EnginePassFixture, ExitWhileTheCompanionWritesLeavesTheQuarantineEntryWhole) {
  // A plug-in DLL big enough that its copy into the quarantine takes a while, and its registry key.
  const std::wstring dll = m_copy.folder() + L"exitplug.dll";
  // 384 << 20 is 402,653,184 bytes.
  const LONGLONG kDllBytes = 384LL << 20;
  {
    RezIru::FileHandle f(CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f.get(), "MZ", 2, &written, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = kDllBytes;
    // Writes "MZ" and then extends the file to the full size, so the rest of the file reads as
    // zeros.
    ASSERT_TRUE(SetFilePointerEx(f.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(f.get()));
  }
  const wchar_t kKey[] = L"Software\\TessaroTest\\ExitPlugin";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"server", 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                 static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  const auto before = QuarantineEntries();

  auto utf8 = [](const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // n includes the terminating null, so the string holds n - 1 bytes. n of 0 or 1 gives an empty
    // string.
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
  };
  Script("plugin 77 5 exitplug|d|t|m|p\ncompanion " + utf8(ui::WindowsPath(ui::Env("TESSARO_COMPANION_DLL"))) +
         "\nremove 77 Software\\TessaroTest\\ExitPlugin|" + utf8(dll) + "\n");
  ASSERT_NO_FATAL_FAILURE(StartPassUntil("companion begin 77"));

  // Exit the moment the companion has made the entry's folder and is copying into it.
  std::wstring entry;
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        for (const auto& e : QuarantineEntries())
          if (std::find(before.begin(), before.end(), e) == before.end()) entry = e;
        return !entry.empty();
      },
      30000));
  ui::PressButton(m_dlg, IDC_EXIT);
  // Checked right after the Exit press. If the manifest already exists, the exit came after the
  // copy and the test proves nothing.
  const bool copyDone = GetFileAttributesW((entry + L"\\manifest.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
  DWORD code = 99;
  ASSERT_TRUE(m_app.WaitForExit(50000, &code)) << "well before the exit's own bound";
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(copyDone) << "the exit came too late to test anything: a bigger DLL is needed";

  // Whole: the DLL's every byte and a manifest through its last line.
  const std::string manifest = test::ReadFileBytes(entry + L"\\manifest.txt");
  EXPECT_GE(manifest.size(), 4u);
  // The manifest's last four bytes must be "end\n". A shorter manifest compares whatever it holds,
  // and fails.
  EXPECT_EQ(manifest.substr(manifest.size() >= 4 ? manifest.size() - 4 : 0), "end\n") << "half written";
  WIN32_FILE_ATTRIBUTE_DATA copy = {};
  ASSERT_TRUE(GetFileAttributesExW((entry + L"\\dll.bin").c_str(), GetFileExInfoStandard, &copy));
  // The copy's size is rebuilt from its high and low 32-bit halves and must equal kDllBytes.
  EXPECT_EQ((static_cast<LONGLONG>(copy.nFileSizeHigh) << 32) | copy.nFileSizeLow, kDllBytes);
  EXPECT_TRUE(EngineNoted("companion end 77 0 0")) << test::ReadFileBytes(m_calls);
  EXPECT_EQ(GetFileAttributesW(dll.c_str()), INVALID_FILE_ATTRIBUTES) << "the removal went through";

  test::RemoveTree(entry);
  DeleteFileW(dll.c_str());
  SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TessaroTest");
}

TEST(TessaroUi, ScanAndKillRepairsSeededPolicies) {
  const wchar_t kSystem[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const wchar_t kExplorer[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  struct Policy {
    const wchar_t* key;
    const wchar_t* value;
  } policies[] = {{kSystem, L"DisableRegistryTools"}, {kSystem, L"DisableCMD"}, {kExplorer, L"NoFolderOptions"}};
  // Each policy value is set to DWORD 1 before the program starts, so the scan has something to
  // repair.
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
  ASSERT_TRUE(ui::WaitUntil([&] { return ui::ItemText(dlg, IDC_SCAN_KILL) == L"停止查杀"; }, 5000));
  std::vector<std::wstring> questions;
  bool ended = ui::WaitUntil(
      [&] {
        // Non-empty question texts are collected. The check after the loop needs at least one.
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
  // Each label is the text of columns 1 and 2 joined by "|".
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
    // data starts at 7 so that a value the query did not write cannot pass as 0.
    DWORD data = 7, size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, p.value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, 0u) << "set to 0, not deleted";
    // The test deletes each value after checking it.
    RegDeleteValueW(key, p.value);
    RegCloseKey(key);
  }
}

}  // namespace
