/*
 * Records the line, inserts it at the top of the log box, and shows its text after the time stamp
 * as the status.
 */
#include "app/message_log_win.h"

#include <string>

int CMessageLog::LogLineV(const wchar_t* format, va_list args) {
  std::wstring line = RecordLogLineV(format, args);
  if (m_logBox) SendMessageW(m_logBox, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  if (m_status && line.size() > kLogStampChars) SetWindowTextW(m_status, line.c_str() + kLogStampChars);
  return 1;
}
