// The window-free half of the message log: a line's text and its copy in the Tools.log text. The dialog shows the
// line; a host without a window (a test, a pass run alone) records it the same way.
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
// Formats the line at the local time and appends it, in the thread's ANSI code page, to the Tools.log text
// unless it is a scan-progress line. Returns the line for display. Any thread.
std::wstring RecordLogLineV(const wchar_t* format, va_list args);
