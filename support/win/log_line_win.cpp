#include "support/win/log_line_win.h"

#include <cstdio>
#include <cwchar>

#include "support/win/tools_log_win.h"

std::wstring FormatLogMessage(const wchar_t* format, va_list args) {
  wchar_t buf[kLogMessageChars];
  // msvcrt's formatter on purpose: it reads %s as a wide string in a wide format. It returns -1 and leaves the
  // buffer unterminated when the message is cut, so the last character is always set.
  int n = _vsnwprintf(buf, kLogMessageChars - 1, format, args);
  buf[kLogMessageChars - 1] = L'\0';
  if (n < 0 || static_cast<size_t>(n) >= kLogMessageChars - 1) return std::wstring(buf, kLogMessageChars - 1);
  return std::wstring(buf, static_cast<size_t>(n));
}

std::wstring FormatLogLine(const SYSTEMTIME& t, const std::wstring& message) {
  wchar_t stamp[kLogStampChars + 12];
  _snwprintf(stamp, sizeof stamp / sizeof stamp[0] - 1, L"%04d-%02d-%02d %02d:%02d:%02d ", t.wYear, t.wMonth,
             t.wDay, t.wHour, t.wMinute, t.wSecond);
  stamp[sizeof stamp / sizeof stamp[0] - 1] = L'\0';
  std::wstring line(stamp);
  line += message;
  line += L" \r\n";
  return line;
}

bool IsScanProgressLine(const std::wstring& line) { return line.find(L"正在扫描") != std::wstring::npos; }

std::wstring RecordLogLineV(const wchar_t* format, va_list args) {
  std::wstring message = FormatLogMessage(format, args);
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::wstring line = FormatLogLine(now, message);
  // The thread's ANSI code page (936 on a simplified-Chinese system); unmapped characters become its default.
  if (!IsScanProgressLine(line)) AppendToolsLogWide(line.data(), line.size());
  return line;
}
