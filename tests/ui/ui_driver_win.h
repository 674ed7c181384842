// Drives a real Tessaro.exe from another process under Wine: starts it, finds its windows, presses buttons,
// reads list-box lines, list-view cells, texts and states, answers owner-less message boxes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/win/handle_win.h"

namespace ui {

// A Unix path (as CMake passes it) becomes the Windows path Wine maps it to; Windows paths stay as they are.
std::wstring WindowsPath(const std::string& path);
// The value of an environment variable, or empty.
std::string Env(const char* name);

class Process {
public:
  // Starts program with the given arguments (appended after a blank) in its own folder.
  static Process Start(const std::wstring& program, const std::wstring& args = L"");

  explicit operator bool() const { return static_cast<bool>(m_process); }
  DWORD Id() const { return m_id; }
  HANDLE Handle() const { return m_process.get(); }
  // Waits for the process to end; false on time-out. exitCode receives its code.
  bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr) const;
  void Kill() const;

private:
  RezIru::KernelHandle m_process;
  DWORD m_id = 0;
};

// Ends the process when the test leaves its scope, whatever happened.
class ProcessGuard {
public:
  explicit ProcessGuard(const Process& p) : m_p(p) {}
  ~ProcessGuard() { m_p.Kill(); }
  ProcessGuard(const ProcessGuard&) = delete;
  ProcessGuard& operator=(const ProcessGuard&) = delete;

private:
  const Process& m_p;
};

// A top-level window of the process whose title equals title (class "#32770" for dialogs and message boxes
// when dialogOnly). Waits up to timeoutMs; null on time-out.
HWND WaitForWindow(DWORD pid, const std::wstring& title, DWORD timeoutMs, bool dialogOnly = true);
// Any top-level window of the process, visible or not.
std::vector<HWND> TopWindows(DWORD pid);
// True when a top-level window of the process has this title (a question that is open, for instance).
bool HasTopWindowTitled(DWORD pid, const std::wstring& title);

std::wstring Text(HWND wnd);
std::wstring ItemText(HWND dlg, int id);
bool IsItemEnabled(HWND dlg, int id);
bool IsItemVisible(HWND dlg, int id);
// Posts the command of a button or link to its dialog (never blocks on a handler that ends the process).
void PressButton(HWND dlg, int id);
// Waits until the thread that owns listBox (a single-selection list box with at least one line) has handled
// every message posted to it before the call: a selection change posted behind them shows when they are
// done. False on time-out.
bool WaitForPostedMessages(HWND listBox, DWORD timeoutMs);

std::vector<std::wstring> ListBoxLines(HWND listBox);
int ListViewRowCount(HWND listView);
// Reads a cell of a list view in another process through memory allocated in that process.
std::wstring ListViewCell(HWND listView, int row, int column);
// The state-image index of a row (1 unticked, 2 ticked).
int ListViewCheckState(HWND listView, int row);

// Waits for an owner-less message box with this title whose text contains textPart, and presses the button.
// Returns the box's whole text, or empty on time-out.
std::wstring AnswerMessageBox(DWORD pid, const std::wstring& title, const std::wstring& textPart, int buttonId,
                              DWORD timeoutMs);

// Waits for a visible dialog of the process with this title (owned or not), reads the texts of the items textIds
// and presses the button. found is false on time-out.
struct AnsweredDialog {
  bool found = false;
  std::vector<std::wstring> texts;
};
AnsweredDialog AnswerDialog(DWORD pid, const std::wstring& title, const std::vector<int>& textIds, int buttonId,
                            DWORD timeoutMs);

// Polls until pred() holds or the time is up; returns the last value of pred().
template <typename Pred>
bool WaitUntil(Pred pred, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (pred()) return true;
    if (GetTickCount() - start >= timeoutMs) return pred();
    Sleep(20);
  }
}

}  // namespace ui
