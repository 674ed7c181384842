// tessaro_drive TESSARO.EXE [--pass-seconds N] [--hold-seconds N] [--finish-hold-seconds N] [--answer yes|no]
//               [--game-repair-seconds N]
// Starts Tessaro.exe, presses "开始急救", answers the program's questions (Yes by default; the restart prompt
// always No, the finish dialog 取消, held open N seconds first), waits for the pass to end (or N seconds), and
// prints what the window shows: the message log, the button states, the plug-in and repair lists; then the
// Tools.log text when a pass ended. With --game-repair-seconds, after the pass it presses "网游修复", answers Yes
// to the game files' question and OK to the installers' questions and boxes, and waits (at most N seconds) for
// the finish dialog, then prints the repair's log lines and the repair list again.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "app/resource.h"
#include "tests/ui/ui_driver_win.h"

namespace {

void Print(const std::wstring& s) {
  // UTF-8 to the Unix side, whatever the prefix's code page.
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

std::wstring Trimmed(std::wstring s) {
  while (!s.empty() && (s.back() == L'\r' || s.back() == L'\n' || s.back() == L' ')) s.pop_back();
  for (auto& c : s)
    if (c == L'\n' || c == L'\r') c = L' ';
  return s;
}

std::wstring ReadToolsLog() {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) return L"";
  std::wstring path = std::wstring(base) + L"\\vornaTools\\Tools.log";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return L"(no Tools.log)\n";
  std::string bytes;
  char buf[65536];
  DWORD got;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  CloseHandle(f);
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
  return text;
}

// Closes a visible finish dialog with 取消 after printing it (held open first for a picture). True when one was.
bool CloseFinishDialog(DWORD pid, DWORD holdMs) {
  HWND finish = ui::WaitForWindow(pid, L"注意", 0);
  if (!finish || !IsWindowVisible(finish)) return false;
  Print(L"finish dialog: " + ui::ItemText(finish, IDC_FINISH_OUTCOME) + L" / " + ui::ItemText(finish, IDC_FINISH_OFFER) +
        L" -> 取消\n");
  if (holdMs) Sleep(holdMs);
  ui::PressButton(finish, IDCANCEL);
  ui::WaitUntil([&] { return !IsWindow(finish) || !IsWindowVisible(finish); }, 5000);
  return true;
}

void PrintRepairList(HWND dlg) {
  HWND repairs = GetDlgItem(dlg, IDC_REPAIR_LIST);
  int rows = ui::ListViewRowCount(repairs);
  Print(L"\n== repair list (" + std::to_wstring(rows) + L" rows) ==\n");
  for (int r = 0; r < rows; ++r)
    Print(ui::ListViewCell(repairs, r, 1) + L" | " + ui::ListViewCell(repairs, r, 2) + L"\n");
}

// "网游修复": Yes to the game files' question, OK to every installer question and failure box, 取消 on the
// finish dialog that ends it. True when the finish dialog came in time.
bool RunGameRepair(const ui::Process& app, HWND dlg, DWORD waitMs) {
  HWND logBox = GetDlgItem(dlg, IDC_LOG_BOX);
  const size_t before = ui::ListBoxLines(logBox).size();
  Print(L"\n== online-game repair ==\npressing 网游修复\n");
  ui::PressButton(dlg, IDC_GAME_REPAIR);
  const struct {
    const wchar_t* title;
    int button;
    const wchar_t* shown;
  } boxes[] = {{L"网游修复", IDYES, L"是"}, {L"提示", IDOK, L"确定"}, {L"错误", IDOK, L"确定"}};
  bool ended = ui::WaitUntil(
      [&] {
        for (const auto& box : boxes) {
          std::wstring q = ui::AnswerMessageBox(app.Id(), box.title, L"", box.button, 0);
          if (!q.empty()) Print(std::wstring(L"question (") + box.title + L"): " + q + L" -> " + box.shown + L"\n");
        }
        return CloseFinishDialog(app.Id(), 0);
      },
      waitMs);
  Print(ended ? L"the online-game repair ended\n" : L"the online-game repair is still running after the wait\n");
  const auto lines = ui::ListBoxLines(logBox);
  Print(L"\n== online-game repair: message log (newest first) ==\n");
  for (size_t i = 0; i + before < lines.size(); ++i) Print(Trimmed(lines[i]) + L"\n");
  PrintRepairList(dlg);
  return ended;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    Print(L"usage: tessaro_drive TESSARO.EXE [--pass-seconds N] [--hold-seconds N]\n");
    return 2;
  }
  DWORD passMs = 5000, holdMs = 0, finishHoldMs = 0, gameMs = 0;
  int answer = IDYES;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!wcscmp(argv[i], L"--pass-seconds")) passMs = static_cast<DWORD>(_wtoi(argv[i + 1])) * 1000;
    if (!wcscmp(argv[i], L"--hold-seconds")) holdMs = static_cast<DWORD>(_wtoi(argv[i + 1])) * 1000;
    if (!wcscmp(argv[i], L"--finish-hold-seconds"))
      finishHoldMs = static_cast<DWORD>(_wtoi(argv[i + 1])) * 1000;
    if (!wcscmp(argv[i], L"--game-repair-seconds")) gameMs = static_cast<DWORD>(_wtoi(argv[i + 1])) * 1000;
    if (!wcscmp(argv[i], L"--answer")) answer = wcscmp(argv[i + 1], L"no") ? IDYES : IDNO;
  }

  ui::Process app = ui::Process::Start(argv[1]);
  if (!app) {
    Print(L"cannot start " + std::wstring(argv[1]) + L"\n");
    return 1;
  }
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), L"vorna免费杀毒Tessaro1.0.08.30", 60000);  // after the update check
  if (!dlg) dlg = ui::WaitForWindow(app.Id(), L"vorna免费杀毒Tessaro1.0.08.30(离线版)", 1000);
  if (!dlg) {
    Print(L"the main window did not appear\n");
    return 1;
  }
  Print(L"window: " + ui::Text(dlg) + L"\n");
  Print(L"pressing 开始急救\n");
  ui::PressButton(dlg, IDC_START);
  ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000);
  bool ended = ui::WaitUntil(
      [&] {
        std::wstring q = ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", answer, 0);
        if (!q.empty()) Print(L"question: " + q + (answer == IDYES ? L" -> 是\n" : L" -> 否\n"));
        CloseFinishDialog(app.Id(), finishHoldMs);  // held long enough for a picture of it
        // Any other box is the restart prompt: a demo never restarts the machine.
        for (HWND w : ui::TopWindows(app.Id())) {
          if (w == dlg || !IsWindowVisible(w) || ui::Text(w) == L"vorna免费杀毒" || ui::Text(w) == L"注意") continue;
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 63);
          if (wcscmp(cls, L"#32770") != 0) continue;
          Print(L"restart prompt: " + ui::ItemText(w, 0xFFFF) + L" -> 否\n");
          ui::PressButton(w, IDNO);
        }
        return ui::IsItemEnabled(dlg, IDC_START) && !ui::IsItemEnabled(dlg, IDC_STOP);
      },
      passMs);
  Print(ended ? L"the pass ended\n" : L"the pass is still running after the wait\n");

  Print(L"\n== message log (newest first) ==\n");
  for (const auto& line : ui::ListBoxLines(GetDlgItem(dlg, IDC_LOG_BOX))) Print(Trimmed(line) + L"\n");
  Print(L"\n== status ==\n" + Trimmed(ui::ItemText(dlg, IDC_STATUS)) + L"\n");

  Print(L"\n== buttons ==\n");
  for (int id : {IDC_START, IDC_STOP, IDC_GAME_REPAIR, IDC_OFFLINE_KIT, IDC_EXIT}) {
    Print(ui::ItemText(dlg, id) + (ui::IsItemEnabled(dlg, id) ? L": enabled\n" : L": disabled\n"));
  }

  HWND plugins = GetDlgItem(dlg, IDC_PLUGIN_LIST);
  int found = ui::ListViewRowCount(plugins);
  Print(L"\n== plug-in list (" + std::to_wstring(found) + L" rows, hidden in the window) ==\n");
  for (int r = 0; r < found; ++r)
    Print(ui::ListViewCell(plugins, r, 3) + L" | " + ui::ListViewCell(plugins, r, 5) + L" | " +
          ui::ListViewCell(plugins, r, 1) + L" | " + ui::ListViewCell(plugins, r, 8) + L"\n");

  PrintRepairList(dlg);

  const std::wstring toolsLog = ended ? ReadToolsLog() : std::wstring();
  if (ended) Print(L"\n== Tools.log ==\n" + toolsLog);
  const bool gameEnded = ended && gameMs && RunGameRepair(app, dlg, gameMs);
  if (gameEnded) {
    // Only what the repair added: it writes after the pass's text.
    const std::wstring after = ReadToolsLog();
    const bool grew = after.size() >= toolsLog.size() && after.compare(0, toolsLog.size(), toolsLog) == 0;
    Print(L"\n== Tools.log: what the online-game repair wrote ==\n" + (grew ? after.substr(toolsLog.size()) : after));
  }

  if (holdMs) Sleep(holdMs);
  ui::PressButton(dlg, IDC_EXIT);
  DWORD code = 0;
  if (app.WaitForExit(10000, &code)) Print(L"\nTessaro.exe exited with " + std::to_wstring(code) + L"\n");
  if (!ended) return 3;  // a pass that did not end in time is a failed pass
  return gameMs && !gameEnded ? 4 : 0;
}
