// The message log: time-stamped lines at the top of the dialog's log box, the last message in the status text,
// and a copy of each line (except scan-progress lines) in the Tools.log text (support/win/log_line_win.h).
#pragma once

#include <windows.h>
#include <cstdarg>

#include "support/win/log_line_win.h"

class CMessageLog {
public:
  void Attach(HWND logBox, HWND status) {
    m_logBox = logBox;
    m_status = status;
  }
  // Callable from any thread: the controls are reached by synchronous messages.
  int LogLineV(const wchar_t* format, va_list args);

private:
  HWND m_logBox = nullptr;
  HWND m_status = nullptr;
};
