/*
 * Drives one online pass of Tessaro.exe through its window and gathers what it showed, and gives
 * the folder paths, backup paths and text encodings the tests compare against. RunOnlinePass
 * starts the program, presses start, answers dialogs until the buttons switch back, then copies
 * the repair list into a PassSeen. JournalMark records the journal's size so that Added returns
 * only lines written later.
 */
#include "tests/e2e/online_pass_win.h"

#include <shlobj.h>

#include <algorithm>

#include "app/resource.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"

namespace test {

namespace {
const wchar_t kTitle[] = L"vorna免费杀毒Tessaro1.0.08.30";

std::string Encode(UINT codePage, const std::wstring& text) {
  // Four bytes per UTF-16 unit plus one always holds the result: three Chinese characters get a
  // 13-byte buffer, code page 936 writes 6, and the string is cut to 6, or to empty when
  // conversion fails.
  std::string out(text.size() * 4 + 1, '\0');
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}
}  // namespace

size_t PassSeen::RowCount(const wchar_t* label) const {
  return std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == label; });
}

std::wstring PassSeen::RowState(const wchar_t* label) const {
  // Only the first row with this label counts.
  for (const auto& r : rows)
    if (r.first == label) return r.second;
  return L"<no row>";
}

PassSeen RunOnlinePass(const std::wstring& exe) {
  PassSeen seen;
  ui::Process app = ui::Process::Start(exe);
  if (!app) return seen;
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 60000);
  if (!dlg) return seen;
  ui::PressButton(dlg, IDC_START);
  // Waiting for start to go disabled keeps the end check below from seeing the idle buttons before
  // the pass has begun.
  ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000);
  seen.ended = ui::WaitUntil(
      [&] {
        // Each round answers what is open with a timeout of 0, then checks the buttons, until both
        // have switched back or 240 s have passed.
        ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", IDNO, 0);
        ui::AnswerDialog(app.Id(), L"注意", {}, IDCANCEL, 0);
        for (HWND w : ui::TopWindows(app.Id())) {  // any other dialog is the restart prompt
          if (w == dlg || !IsWindowVisible(w) || ui::Text(w) == L"vorna免费杀毒" || ui::Text(w) == L"注意") continue;
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 63);
          // Only windows of the standard dialog class are taken as the restart prompt.
          if (wcscmp(cls, L"#32770") != 0) continue;
          seen.restartOffered = true;
          ui::PressButton(w, IDNO);
        }
        return ui::IsItemEnabled(dlg, IDC_START) && !ui::IsItemEnabled(dlg, IDC_STOP);
      },
      240000);
  HWND repairs = GetDlgItem(dlg, IDC_REPAIR_LIST);
  for (int r = 0; r < ui::ListViewRowCount(repairs); ++r)
    seen.rows.emplace_back(ui::ListViewCell(repairs, r, 1), ui::ListViewCell(repairs, r, 2));
  return seen;
}

bool BuildRepairsThisSystem() {
#if defined(_WIN64)
  return true;
#else
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  // False only when IsWow64Process exists, succeeds and reports WOW64, that is the 32-bit build on
  // 64-bit Windows; without the export the system counts as 32-bit.
  return !(isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64);
#endif
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  // The returned length excludes the terminator and is 0 on failure, which gives an empty string.
  return std::wstring(folder, GetSystemDirectoryW(folder, MAX_PATH));
}
std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH];
  return std::wstring(folder, GetWindowsDirectoryW(folder, MAX_PATH));
}
std::wstring CommonAppData() {
  // Zero-filled so that a failed lookup yields an empty string; there is no trailing backslash, so
  // BackupRoot adds one.
  wchar_t folder[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return folder;
}
std::wstring BackupRoot() { return CommonAppData() + L"\\vorna_systemfile_back"; }
std::wstring BackupPathOf(const std::wstring& path) {
  std::wstring relative = path;
  // C:\Windows\system32\dsound.dll becomes BackupRoot()\C\Windows\system32\dsound.dll.
  relative.erase(std::remove(relative.begin(), relative.end(), L':'), relative.end());
  return BackupRoot() + L"\\" + relative;
}

std::string Cp936(const std::wstring& text) { return Encode(936, text); }
std::string LowerAscii(std::string text) {
  // Only A to Z change; bytes outside ASCII, such as code page 936 lead bytes, pass through.
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return text;
}
std::string NarrowAscii(const std::wstring& text) { return std::string(text.begin(), text.end()); }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return Contains(l, part); });
}

JournalMark::JournalMark() : m_before(ReadFileBytes(BackupRoot() + L"\\journal.txt").size()) {}

std::vector<std::string> JournalMark::Added() const {
  const std::string all = ReadFileBytes(BackupRoot() + L"\\journal.txt");
  // A journal no longer than at the mark gives nothing; otherwise only the bytes past the old size
  // are split into lines.
  return CrLfLines(all.size() > m_before ? all.substr(m_before) : std::string());
}

}  // namespace test
