#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/message_log_win.h"
#include "support/win/tools_log_win.h"

namespace {

int Log(CMessageLog& log, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int r = log.LogLineV(format, args);
  va_end(args);
  return r;
}

// A sorted list box and a status text, as in the main dialog, without the dialog.
class MessageLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_box = CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 400,
                            300, nullptr, nullptr, nullptr, nullptr);
    m_status = CreateWindowExW(0, L"STATIC", L"Static", WS_POPUP, 0, 0, 400, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_box && m_status);
    m_log.Attach(m_box, m_status);
    SYSTEMTIME t = {};
    t.wYear = 2010, t.wMonth = 8, t.wDay = 30;
    ResetToolsLog(t);
    m_header = CopyToolsLogText();
  }
  void TearDown() override {
    DestroyWindow(m_box);
    DestroyWindow(m_status);
  }
  std::wstring BoxLine(int i) {
    wchar_t buf[2048] = {};
    SendMessageW(m_box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  std::wstring Status() {
    wchar_t buf[2048] = {};
    GetWindowTextW(m_status, buf, 2047);
    return buf;
  }

  HWND m_box = nullptr, m_status = nullptr;
  CMessageLog m_log;
  std::string m_header;
};

// The code page the test prefix is made with, from its locale (tests/wine/run exports LANG): 936 for the
// Chinese prefix, 1252 for the English one. Wine silently falls back to 1252 when the Unix locale is not
// generated, so a test that needs the prefix's own code page compares with this, never with GetACP() alone.
UINT PrefixCodePage() {
  const char* lang = std::getenv("LANG");
  return lang && std::string(lang).rfind("zh_CN", 0) == 0 ? 936u : 1252u;
}

TEST(Prefix, CodePageFollowsTheLocale) {
  EXPECT_EQ(GetACP(), PrefixCodePage());
  if (PrefixCodePage() == 936) {
    EXPECT_EQ(GetUserDefaultUILanguage(), 2052);
  }
}

TEST_F(MessageLogTest, NewestLineOnTopAndStatusWithoutStamp) {
  EXPECT_EQ(Log(m_log, L"zz first"), 1);
  EXPECT_EQ(Log(m_log, L"aa second %d\n", 2), 1);
  ASSERT_EQ(SendMessageW(m_box, LB_GETCOUNT, 0, 0), 2);
  // Inserted at index 0 in spite of the sorted style.
  EXPECT_EQ(BoxLine(0).substr(kLogStampChars), L"aa second 2\n \r\n");
  EXPECT_EQ(BoxLine(1).substr(kLogStampChars), L"zz first \r\n");
  EXPECT_EQ(Status(), L"aa second 2\n \r\n");
}

TEST_F(MessageLogTest, ToolsLogGetsTheWholeLineInTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), PrefixCodePage()) << "the prefix lost its code page";
  Log(m_log, L"初始化成功!\n");
  std::string text = CopyToolsLogText();
  ASSERT_EQ(text.compare(0, m_header.size(), m_header), 0);
  std::string line = text.substr(m_header.size());
  ASSERT_EQ(line.size(), 20u + (PrefixCodePage() == 936 ? 11u : 6u) + 4u) << line;
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[19], ' ');
  std::string message = line.substr(20);
  if (PrefixCodePage() == 936)
    EXPECT_EQ(message, "\xB3\xF5\xCA\xBC\xBB\xAF\xB3\xC9\xB9\xA6!\n \r\n");
  else
    EXPECT_EQ(message, "?????" "!\n \r\n");  // no mapping: the code page's default character
}

TEST_F(MessageLogTest, ScanProgressLinesAreShownButNotKept) {
  Log(m_log, L"正在扫描: %s \n", L"C:\\a.dll");
  Log(m_log, L"修复项目 正在扫描 中");
  Log(m_log, L"kept");
  EXPECT_EQ(SendMessageW(m_box, LB_GETCOUNT, 0, 0), 3);
  std::string text = CopyToolsLogText().substr(m_header.size());
  EXPECT_EQ(text.size(), 20u + 7u);
  EXPECT_EQ(text.substr(20), "kept \r\n");
}

TEST_F(MessageLogTest, CutMessageStillMakesAWellFormedLine) {
  std::wstring longText(3000, L'a');
  Log(m_log, L"%s", longText.c_str());
  std::wstring line = BoxLine(0);
  EXPECT_EQ(line.size(), kLogStampChars + 1023 + 3);
  EXPECT_EQ(line.substr(line.size() - 3), L" \r\n");
  std::string text = CopyToolsLogText().substr(m_header.size());
  EXPECT_EQ(text.size(), 20u + 1023u + 3u);
}

}  // namespace
