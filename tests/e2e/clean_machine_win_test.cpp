// End to end with the real Tessaro.exe, offline, and the engine folder the registration names (the real engine
// or the scripted stand-in). On a clean machine the pass must ask nothing, list nothing, say "未发现异常" last
// and write a Tools.log entry that notes nothing. With the real engine, a machine with two browser helper
// objects seeded (one the library calls malicious, one safe) lists both, removes the malicious one and ends
// with "急救完成!".
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/e2e/clean_machine_win.h"
#include "tests/e2e/log_lines_win.h"
#include "tests/e2e/program_copy_win.h"
#include "tests/win/tools_log_file_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/ui/ui_driver_win.h"

namespace {

const wchar_t kOfflineTitle[] = L"vorna免费杀毒Tessaro1.0.08.30(离线版)";

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Lines(const std::vector<std::wstring>& lines) {
  std::wstring all;
  for (const auto& l : lines) all += l + L"\n";
  return all;
}

struct PassOutcome {
  bool ended = false;
  std::vector<std::wstring> questions;  // the program's own questions, answered No
  bool finishShown = false;             // the finish dialog, answered Cancel
  int restartPrompts = 0;               // Wine's restart prompt, answered No
};

// Presses "开始急救" and answers whatever the pass shows until the buttons say it is over.
PassOutcome RunPass(const ui::Process& app, HWND dlg) {
  PassOutcome outcome;
  ui::PressButton(dlg, IDC_START);
  if (!ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000)) return outcome;
  outcome.ended = ui::WaitUntil(
      [&] {
        // A question means the machine was not clean; "no" keeps it from being repaired, and it is reported.
        std::wstring q = ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", IDNO, 0);
        if (!q.empty()) outcome.questions.push_back(q);
        if (ui::AnswerDialog(app.Id(), L"注意", {}, IDCANCEL, 0).found) outcome.finishShown = true;
        for (HWND w : ui::TopWindows(app.Id())) {
          if (w == dlg || !IsWindowVisible(w) || ui::Text(w) == L"vorna免费杀毒" || ui::Text(w) == L"注意") continue;
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 63);
          if (wcscmp(cls, L"#32770") != 0) continue;
          ++outcome.restartPrompts;
          ui::PressButton(w, IDNO);
        }
        return ui::IsItemEnabled(dlg, IDC_START) && !ui::IsItemEnabled(dlg, IDC_STOP);
      },
      90000);
  return outcome;
}

TEST(CleanMachine, OfflinePassFindsNothingAndSaysSo) {
  test::CleanMachine machine;
  ASSERT_TRUE(machine.Prepare());
  test::ToolsLogKeeper toolsLog;

  test::ProgramCopy copy(L"tessaro-clean-machine");
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(copy.AddFile(L"version.dat"));  // offline: no update, no system file repair
  ASSERT_TRUE(copy.InstallEngineFolder(test::EngineFolderFromEnvironment()));
  // The stand-in's script, empty: no plug-ins. The real engine does not read it.
  ASSERT_TRUE(copy.AddFile(L"engine-script.txt"));
  SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE", (copy.folder() + L"engine-script.txt").c_str());

  ui::Process app = ui::Process::Start(copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kOfflineTitle, 20000);
  ASSERT_NE(dlg, nullptr);
  const PassOutcome pass = RunPass(app, dlg);
  ASSERT_TRUE(pass.ended);
  const std::vector<std::wstring>& questions = pass.questions;
  const bool finishShown = pass.finishShown;

  const auto logs = test::LogMessages(dlg);
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back(), L"未发现异常") << Lines(logs);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"加载急救引擎成功!"), 1) << Lines(logs);
  EXPECT_EQ(Lines(questions), L"");
  EXPECT_TRUE(finishShown);
  HWND repairs = GetDlgItem(dlg, IDC_REPAIR_LIST);
  std::vector<std::wstring> rows;
  for (int r = 0; r < ui::ListViewRowCount(repairs); ++r)
    rows.push_back(ui::ListViewCell(repairs, r, 1) + L"|" + ui::ListViewCell(repairs, r, 2));
  EXPECT_EQ(Lines(rows), L"");
  EXPECT_EQ(ui::ListViewRowCount(GetDlgItem(dlg, IDC_PLUGIN_LIST)), 0);

  // This pass's entry: its start line, the pass's own log lines, the closing rule; no finding noted.
  ASSERT_TRUE(FileExists(toolsLog.path())) << "Tools.log not written";
  const std::string after = test::ReadFileBytes(toolsLog.path());
  ASSERT_GT(after.size(), toolsLog.before().size());
  ASSERT_EQ(after.compare(0, toolsLog.before().size(), toolsLog.before()), 0) << "appended, not rewritten";
  const std::string entry = after.substr(toolsLog.before().size());
  EXPECT_EQ(entry.rfind("StartTime:", 0), 0u) << entry;
  const std::string trailer = "\r\n" + std::string(69, '=') + "\r\n\r\n";
  const size_t bodyStart = entry.find("\r\n\r\n");
  ASSERT_NE(bodyStart, std::string::npos) << entry;
  ASSERT_GE(entry.size(), bodyStart + 4 + trailer.size()) << entry;
  EXPECT_EQ(entry.substr(entry.size() - trailer.size()), trailer) << entry;
  const std::string body = entry.substr(bodyStart + 4, entry.size() - trailer.size() - bodyStart - 4);
  EXPECT_EQ(Lines(test::ToolsLogMessages(body)), L"加载急救引擎成功!\n开始系统急救.....\n正在进行扫描!\n") << entry;
}

// Browser helper objects of the library's synthetic entries (engine/library/pluginlib.src), registered for
// one test and taken away afterwards.
class SeededHelpers {
public:
  SeededHelpers() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    m_folder = std::wstring(temp) + L"tessaro-e2e-plugins\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
  }
  ~SeededHelpers() {
    for (const auto& clsid : m_clsids) {
      SHDeleteKeyW(HKEY_LOCAL_MACHINE, (kBho + clsid).c_str());
      SHDeleteKeyW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\CLSID\\" + clsid).c_str());
    }
    for (const auto& f : m_files) DeleteFileW(f.c_str());
    RemoveDirectoryW(m_folder.c_str());
  }
  SeededHelpers(const SeededHelpers&) = delete;
  SeededHelpers& operator=(const SeededHelpers&) = delete;

  // Registers a helper object whose class is served by a new DLL file of some bytes; returns the DLL's path.
  std::wstring Add(const std::wstring& clsid, const std::wstring& fileName) {
    const std::wstring dll = m_folder + fileName;
    std::string bytes = "MZ";
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 31 + static_cast<int>(fileName.size())) & 0xff);
    test::WriteFileBytes(dll, bytes);
    m_files.push_back(dll);
    m_clsids.push_back(clsid);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kBho + clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    const std::wstring server = L"Software\\Classes\\CLSID\\" + clsid + L"\\InprocServer32";
    SHSetValueW(HKEY_LOCAL_MACHINE, server.c_str(), nullptr, REG_SZ, dll.c_str(),
                static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
    return dll;
  }

  static bool Registered(const std::wstring& clsid) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kBho + clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

private:
  static constexpr const wchar_t* kBho = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
  std::wstring m_folder;
  std::vector<std::wstring> m_files, m_clsids;
};

TEST(RealEngine, SeededMachineListsBothAndRemovesTheMaliciousOne) {
  if (ui::Env("TESSARO_ENGINE_IS_REAL") != "1") GTEST_SKIP() << "the scripted stand-in finds nothing by itself";
  test::CleanMachine machine;
  ASSERT_TRUE(machine.Prepare());
  test::ToolsLogKeeper toolsLog;
  SeededHelpers helpers;
  const std::wstring kMalicious = L"{7e57b001-0000-4c11-8a00-00000000b001}";  // plug-in 2001, level 5
  const std::wstring kSafe = L"{7e57a001-0000-4c11-8a00-00000000a001}";       // plug-in 1001, level 1
  const std::wstring bad = helpers.Add(kMalicious, L"clicksyn.dll");
  const std::wstring good = helpers.Add(kSafe, L"lumenrdr.dll");

  test::ProgramCopy copy(L"tessaro-real-engine");
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(copy.AddFile(L"version.dat"));
  ASSERT_TRUE(copy.InstallEngineFolder(test::EngineFolderFromEnvironment()));

  ui::Process app = ui::Process::Start(copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kOfflineTitle, 20000);
  ASSERT_NE(dlg, nullptr);
  const PassOutcome pass = RunPass(app, dlg);
  ASSERT_TRUE(pass.ended);
  EXPECT_EQ(Lines(pass.questions), L"");

  const auto logs = test::LogMessages(dlg);
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back(), L"急救完成!") << Lines(logs);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"恶意插件:Trojan.Synthetic.Clicker"), 1) << Lines(logs);
  EXPECT_EQ(pass.restartPrompts, 1) << "a removal asks for a restart";

  // Plug-in rows: state | number | name | safety | path.
  HWND plugins = GetDlgItem(dlg, IDC_PLUGIN_LIST);
  std::vector<std::wstring> rows;
  for (int r = 0; r < ui::ListViewRowCount(plugins); ++r)
    rows.push_back(ui::ListViewCell(plugins, r, 1) + L"|" + ui::ListViewCell(plugins, r, 2) + L"|" +
                   ui::ListViewCell(plugins, r, 3) + L"|" + ui::ListViewCell(plugins, r, 5) + L"|" +
                   ui::ListViewCell(plugins, r, 8));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(Lines(rows), L"未清理|1001|Lumen Reader Helper|安全|" + good + L"\n" +
                         L"清除成功|2001|Trojan.Synthetic.Clicker|危险|" + bad + L"\n");
  HWND repairs = GetDlgItem(dlg, IDC_REPAIR_LIST);
  ASSERT_EQ(ui::ListViewRowCount(repairs), 1);
  EXPECT_EQ(ui::ListViewCell(repairs, 0, 1) + L"|" + ui::ListViewCell(repairs, 0, 2),
            L"Trojan.Synthetic.Clicker|已修复");

  EXPECT_FALSE(FileExists(bad));
  EXPECT_FALSE(SeededHelpers::Registered(kMalicious));
  EXPECT_TRUE(FileExists(good));
  EXPECT_TRUE(SeededHelpers::Registered(kSafe));

  const std::string after = test::ReadFileBytes(toolsLog.path());
  ASSERT_GT(after.size(), toolsLog.before().size());
  const auto messages = test::ToolsLogMessages(after.substr(toolsLog.before().size()));
  EXPECT_NE(std::find(messages.begin(), messages.end(), L"恶意插件:Trojan.Synthetic.Clicker"), messages.end())
      << Lines(messages);
}

}  // namespace
