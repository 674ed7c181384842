/*
 * Lets a test drive windows of another process: Process starts the program and keeps its process
 * handle so ProcessGuard can end it, and TopWindows lists the process's top-level windows, which
 * the waiting helpers poll through WaitUntil every 20 ms until a title, class and text match.
 * Buttons are pressed by posting WM_COMMAND, so the driver never blocks inside the target's
 * handlers. Text is read with marshalled window messages, except list-view cells, which go through
 * memory allocated in the target process.
 */
#include "tests/ui/ui_driver_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace ui {

// Only a leading '/' marks a Unix path, which gets "Z:" in front; then every '/' becomes '\' and
// each byte is widened on its own. For example, "/home/a/b.exe" becomes "Z:\home\a\b.exe" and
// "C:\x\y.exe" stays as it is.
std::wstring WindowsPath(const std::string& path) {
  std::wstring out;
  if (!path.empty() && path[0] == '/') out = L"Z:";
  for (char c : path) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

Process Process::Start(const std::wstring& program, const std::wstring& args) {
  Process p;
  // The program is quoted so a folder with a blank stays one argument; CreateProcessW needs the
  // writable buffer that &cmd[0] gives.
  std::wstring cmd = L"\"" + program + L"\"";
  if (!args.empty()) cmd += L" " + args;
  // Keeps everything up to and including the last backslash. With no backslash, npos + 1 is 0, the
  // folder is empty, and the child gets this process's current folder.
  std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return p;
  // Only the process handle is kept; the thread handle is not needed. On failure p has no handle,
  // so the returned Process tests false.
  CloseHandle(pi.hThread);
  p.m_process.reset(pi.hProcess);
  p.m_id = pi.dwProcessId;
  return p;
}

bool Process::WaitForExit(DWORD timeoutMs, DWORD* exitCode) const {
  if (!m_process || WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(m_process.get(), exitCode);
  return true;
}

void Process::Kill() const {
  // A zero wait that times out means the process still runs; one that already ended is left alone.
  // The guard calls this on every way out of a test.
  if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(m_process.get(), 99);
    WaitForSingleObject(m_process.get(), 5000);
  }
}

namespace {

struct EnumState {
  DWORD pid;
  std::vector<HWND> found;
};

// Always returns TRUE so EnumWindows goes on through every top-level window.
BOOL CALLBACK CollectWindow(HWND wnd, LPARAM param) {
  auto* state = reinterpret_cast<EnumState*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == state->pid) state->found.push_back(wnd);
  return TRUE;
}

std::wstring ClassName(HWND wnd) {
  wchar_t buf[128] = {};
  GetClassNameW(wnd, buf, 127);
  return buf;
}

}  // namespace

std::vector<HWND> TopWindows(DWORD pid) {
  EnumState state{pid, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

bool HasTopWindowTitled(DWORD pid, const std::wstring& title) {
  for (HWND w : TopWindows(pid))
    if (Text(w) == title) return true;
  return false;
}

HWND WaitForWindow(DWORD pid, const std::wstring& title, DWORD timeoutMs, bool dialogOnly) {
  HWND hit = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(pid)) {
          // With dialogOnly, only windows of the dialog class "#32770" count; the title must match
          // exactly and the window must be visible.
          if (dialogOnly && ClassName(w) != L"#32770") continue;
          if (Text(w) == title && IsWindowVisible(w)) {
            hit = w;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return hit;
}

std::wstring Text(HWND wnd) {
  // WM_GETTEXT is marshalled between processes by the system.
  LRESULT n = SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return std::wstring();
  // One character more than the length, for the terminating zero WM_GETTEXT writes; the string is
  // then cut to the count actually copied.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = SendMessageW(wnd, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(&s[0]));
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

std::wstring ItemText(HWND dlg, int id) { return Text(GetDlgItem(dlg, id)); }
bool IsItemEnabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
// Reads the WS_VISIBLE bit of the item itself, so a hidden or not-yet-shown dialog does not make
// its items count as invisible, as IsWindowVisible would.
bool IsItemVisible(HWND dlg, int id) {
  return (GetWindowLongPtrW(GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

void PressButton(HWND dlg, int id) {
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

bool WaitForPostedMessages(HWND listBox, DWORD timeoutMs) {
  // Posted messages of one thread are handled in order; the selection is the marker.
  const LRESULT marker = SendMessageW(listBox, LB_GETCURSEL, 0, 0) == 0 ? LB_ERR : 0;
  if (!PostMessageW(listBox, LB_SETCURSEL, static_cast<WPARAM>(marker), 0)) return false;
  return WaitUntil([&] { return SendMessageW(listBox, LB_GETCURSEL, 0, 0) == marker; }, timeoutMs);
}

std::vector<std::wstring> ListBoxLines(HWND listBox) {
  // Wine's cross-process LB_GETTEXT copies back no more than about the ANSI byte count of the item counted as
  // bytes, so a buffer sized to the item's length gets wide text cut short: leave generous room.
  std::vector<std::wstring> lines;
  LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT len = SendMessageW(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // Twice the item's length plus 64; a 10-character line gets an 84-character buffer. The last
    // element is forced to zero and the line is cut to the shorter of the returned count and the
    // actual zero.
    std::vector<wchar_t> buf(static_cast<size_t>(len > 0 ? len : 0) * 2 + 64, L'\0');
    LRESULT n = SendMessageW(listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
    buf.back() = L'\0';
    lines.emplace_back(buf.data(), n > 0 ? std::min(static_cast<size_t>(n), wcslen(buf.data())) : 0);
  }
  return lines;
}

int ListViewRowCount(HWND listView) { return static_cast<int>(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring ListViewCell(HWND listView, int row, int column) {
  // LVM_GETITEMTEXT is not marshalled between processes: the item and its text buffer must live in the
  // process that owns the list.
  const size_t chars = 4096;
  // One block holds an LVITEMW followed by 4096 wide characters; the same layout is written to and
  // read back from the target process.
  std::vector<char> local(sizeof(LVITEMW) + chars * sizeof(wchar_t));
  DWORD pid = 0;
  GetWindowThreadProcessId(listView, &pid);
  RezIru::KernelHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
  if (!process) return std::wstring();
  char* remote = static_cast<char*>(
      VirtualAllocEx(process.get(), nullptr, local.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!remote) return std::wstring();

  std::wstring text;
  LVITEMW item = {};
  item.iSubItem = column;
  item.cchTextMax = static_cast<int>(chars);
  // pszText holds the target process's address just after the item, where the list view writes the
  // cell text.
  item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
  std::memcpy(local.data(), &item, sizeof item);
  if (WriteProcessMemory(process.get(), remote, local.data(), local.size(), nullptr)) {
    LRESULT n = SendMessageW(listView, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
    if (n > 0 && ReadProcessMemory(process.get(), remote, local.data(), local.size(), nullptr)) {
      const wchar_t* p = reinterpret_cast<const wchar_t*>(local.data() + sizeof(LVITEMW));
      // n is 0 for an empty cell, which gives an empty string; longer text is cut to 4095
      // characters.
      text.assign(p, std::min(static_cast<size_t>(n), chars - 1));
    }
  }
  VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
  return text;
}

int ListViewCheckState(HWND listView, int row) {
  LRESULT state = SendMessageW(listView, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK);
  // The state-image index sits in bits 12 to 15; INDEXTOSTATEIMAGEMASK(2) is 0x2000, which gives
  // 2.
  return static_cast<int>((static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) >> 12);
}

std::wstring AnswerMessageBox(DWORD pid, const std::wstring& title, const std::wstring& textPart, int buttonId,
                              DWORD timeoutMs) {
  std::wstring text;
  HWND box = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(pid)) {
          // Only owner-less dialog-class windows with this exact title qualify; visibility is not
          // checked. The static item 0xFFFF carries a message box's text, and an empty textPart
          // matches any text.
          if (ClassName(w) != L"#32770" || Text(w) != title || GetWindow(w, GW_OWNER)) continue;
          std::wstring t = ItemText(w, 0xFFFF);  // the message text of a message box
          if (t.find(textPart) != std::wstring::npos) {
            box = w;
            text = t;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  // On time-out no button is pressed and the empty text is returned.
  if (box) PressButton(box, buttonId);
  return text;
}

AnsweredDialog AnswerDialog(DWORD pid, const std::wstring& title, const std::vector<int>& textIds, int buttonId,
                            DWORD timeoutMs) {
  AnsweredDialog answer;
  HWND dialog = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(pid))
          if (ClassName(w) == L"#32770" && IsWindowVisible(w) && Text(w) == title) {
            dialog = w;
            return true;
          }
        return false;
      },
      timeoutMs);
  if (!dialog) return answer;
  answer.found = true;
  // The texts are read before the button is pressed, while the dialog still exists.
  for (int id : textIds) answer.texts.push_back(ItemText(dialog, id));
  PressButton(dialog, buttonId);
  return answer;
}

}  // namespace ui
