/*
 * Checks the log formatting helpers. FormatLogMessage turns a wide printf-style format and a
 * va_list into a message. FormatLogLine puts a 'YYYY-MM-DD HH:MM:SS ' stamp before the message and
 * a blank plus CR LF after it. IsScanProgressLine tells scan-progress lines apart. The tests pin
 * the exact line text, the stamp width kLogStampChars, wide %s arguments and the cut of long
 * messages to 1023 characters.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "support/win/log_line_win.h"

namespace {

// Packs the variadic arguments into a va_list so tests can call FormatLogMessage like printf.
// va_end runs only after the result is held in s.
std::wstring Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring s = FormatLogMessage(format, args);
  va_end(args);
  return s;
}

SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME t = {};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
  return t;
}

TEST(LogFormat, LineIsStampMessageBlankCrLf) {
  struct Row {
    SYSTEMTIME time;
    const wchar_t* message;
    const wchar_t* line;
  } rows[] = {
      {Time(2010, 8, 30, 9, 5, 7), L"初始化成功!\n", L"2010-08-30 09:05:07 初始化成功!\n \r\n"},
      {Time(2026, 12, 31, 23, 59, 59), L"用户终止!", L"2026-12-31 23:59:59 用户终止! \r\n"},
      {Time(2011, 1, 1, 0, 0, 0), L"", L"2011-01-01 00:00:00  \r\n"},
  };
  for (const Row& r : rows) {
    std::wstring line = FormatLogLine(r.time, r.message);
    EXPECT_EQ(line, r.line);
    // '2010-08-30 09:05:07 ' is 20 characters, so cutting kLogStampChars off leaves the message, a
    // blank and CR LF. A message that already ends in \n keeps it before the blank.
    EXPECT_EQ(line.substr(kLogStampChars), std::wstring(r.message) + L" \r\n") << "stamp is not 20 characters";
  }
}

TEST(LogFormat, WideStringArgumentIsPrintedWhole) {
  // Under mingw's own printf, %s in a wide format would print one character of a wide argument.
  EXPECT_EQ(Format(L"正在扫描: %s \n", L"C:\\Windows\\system32\\bad.dll"),
            L"正在扫描: C:\\Windows\\system32\\bad.dll \n");
  EXPECT_EQ(Format(L"%s=%d", L"条目", 42), L"条目=42");
}

TEST(LogFormat, LongMessageIsCutTo1023Characters) {
  struct Row {
    size_t length, kept;
  } rows[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {5000, 1023}};
  // Messages up to 1023 characters pass whole, while 1024 and 5000 both come back as 1023. The
  // line is then the stamp, the kept message and the three characters ' \r\n'.
  for (const Row& r : rows) {
    std::wstring text(r.length, L'字');
    std::wstring message = Format(L"%s", text.c_str());
    EXPECT_EQ(message.size(), r.kept) << r.length;
    std::wstring line = FormatLogLine(Time(2010, 8, 30, 9, 5, 7), message);
    EXPECT_EQ(line.size(), kLogStampChars + r.kept + 3) << r.length;
    EXPECT_EQ(line.substr(line.size() - 3), L" \r\n") << r.length;
  }
}

TEST(LogFormat, ScanProgressAnywhereInTheLine) {
  EXPECT_TRUE(IsScanProgressLine(L"2010-08-30 09:05:07 正在扫描: C:\\a.dll \n \r\n"));
  EXPECT_TRUE(IsScanProgressLine(L"2010-08-30 09:05:07 系统正在扫描中 \r\n"));
  // Only the joined phrase 正在扫描 counts, wherever it sits. 扫描 alone, or the two words split by a
  // blank, is not progress.
  EXPECT_FALSE(IsScanProgressLine(L"2010-08-30 09:05:07 扫描完成 \r\n"));
  EXPECT_FALSE(IsScanProgressLine(L"2010-08-30 09:05:07 正在 扫描 \r\n"));
}

}  // namespace
