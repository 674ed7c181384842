// End to end on a clean machine: the real Tessaro.exe, offline, with an engine that finds no plug-ins (the
// scripted stand-in with an empty script, or the real engine in a prefix without browser plug-ins), must
// ask nothing, list nothing, say "未发现异常" last and write a Tools.log entry that notes nothing.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/resource.h"
#include "app/tests/clean_machine.h"
#include "app/tests/log_lines.h"
#include "app/tests/program_copy.h"
#include "tests/win/file_bytes.h"
#include "tests/ui/ui_driver.h"

namespace {

const wchar_t kOfflineTitle[] = L"vorna免费杀毒Tessaro1.0.08.30(离线版)";

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The all-users Tools.log, as it was before the test, put back when the test ends.
class ToolsLogKeeper {
public:
  ToolsLogKeeper() {
    wchar_t common[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
    m_path = std::wstring(common) + L"\\vornaTools\\Tools.log";
    m_existed = FileExists(m_path);
    m_before = test::ReadFileBytes(m_path);
  }
  ~ToolsLogKeeper() {
    if (m_existed) {
      test::WriteFileBytes(m_path, m_before);
    } else {
      DeleteFileW(m_path.c_str());
      RemoveDirectoryW(m_path.substr(0, m_path.rfind(L'\\')).c_str());  // its folder goes only when empty
    }
  }
  ToolsLogKeeper(const ToolsLogKeeper&) = delete;
  ToolsLogKeeper& operator=(const ToolsLogKeeper&) = delete;

  const std::wstring& path() const { return m_path; }
  const std::string& before() const { return m_before; }

private:
  std::wstring m_path;
  std::string m_before;
  bool m_existed = false;
};

// The messages of the log lines in a Tools.log body (ANSI: "<stamp> <message> \r\n" each, the stamp 20
// characters), without their stamps and line ends; a line of another shape is kept whole, marked.
std::vector<std::wstring> ToolsLogMessages(const std::string& body) {
  std::vector<std::wstring> messages;
  if (body.empty()) return messages;
  int count = MultiByteToWideChar(CP_ACP, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, body.data(), static_cast<int>(body.size()), &text[0], count);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L" \r\n", start);
    if (end == std::wstring::npos || end - start < 20) {
      messages.push_back(L"<unexpected> " + text.substr(start));
      break;
    }
    std::wstring m = text.substr(start + 20, end - start - 20);
    while (!m.empty() && m.back() == L'\n') m.pop_back();
    messages.push_back(m);
    start = end + 3;
  }
  return messages;
}

std::wstring Lines(const std::vector<std::wstring>& lines) {
  std::wstring all;
  for (const auto& l : lines) all += l + L"\n";
  return all;
}

TEST(CleanMachine, OfflinePassFindsNothingAndSaysSo) {
  test::CleanMachine machine;
  ASSERT_TRUE(machine.Prepare());
  ToolsLogKeeper toolsLog;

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
  ui::PressButton(dlg, IDC_START);
  ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000));
  std::vector<std::wstring> questions;
  bool finishShown = false;
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        // A question means the machine was not clean; "no" keeps it from being repaired, and it is reported.
        std::wstring q = ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", IDNO, 0);
        if (!q.empty()) questions.push_back(q);
        if (ui::AnswerDialog(app.Id(), L"注意", {}, IDCANCEL, 0).found) finishShown = true;
        return ui::IsItemEnabled(dlg, IDC_START) && !ui::IsItemEnabled(dlg, IDC_STOP);
      },
      60000));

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
  EXPECT_EQ(Lines(ToolsLogMessages(body)), L"加载急救引擎成功!\n开始系统急救.....\n正在进行扫描!\n") << entry;
}

}  // namespace
