// The message log: time-stamped lines at the top of the dialog's log box, the last message in the status text,
// and a copy of each line (except scan-progress lines) in the Tools.log text.
#pragma once

#include <windows.h>
#include <cstdarg>
#include <string>

constexpr size_t kLogMessageChars = 1024;  // a formatted message is cut to 1,023 characters
constexpr size_t kLogStampChars = 20;      // "YYYY-MM-DD hh:mm:ss " before the message

// Formats the message of a log line; a message longer than kLogMessageChars - 1 characters is cut.
// Wide formats take wide strings for %s, as on Windows.
std::wstring FormatLogMessage(const wchar_t* format, va_list args);
// "YYYY-MM-DD hh:mm:ss <message> \r\n".
std::wstring FormatLogLine(const SYSTEMTIME& time, const std::wstring& message);
// Scan-progress lines ("正在扫描" anywhere) are shown but kept out of Tools.log.
bool IsScanProgressLine(const std::wstring& line);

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
