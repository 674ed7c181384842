/*
 * Checks the pass log kept in memory and its file. ResetToolsLog starts a pass whose header
 * carries the given time, and AppendToolsLog adds raw bytes from any thread. CopyToolsLogText
 * reads the text back, and FlushToolsLog writes it to the file at ToolsLogPath, creating the
 * folder. The fixture deletes the file and its folder before and after each test, so every flush
 * starts with no folder. It also resets the pass at a fixed time, so the header text is known.
 */
#include <gtest/gtest.h>

#include <process.h>

#include <string>
#include <vector>

#include "app/tools_log.h"
#include "tests/win/file_bytes.h"

namespace {

// Everything before the last backslash; a path without one comes back whole, since substr(0, npos)
// keeps the entire string.
std::wstring Folder(const std::wstring& file) { return file.substr(0, file.find_last_of(L'\\')); }

class ToolsLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_path = ToolsLogPath();
    ASSERT_FALSE(m_path.empty());
    Clean();
    SYSTEMTIME t = {};
    t.wYear = 2010, t.wMonth = 8, t.wDay = 30, t.wHour = 9, t.wMinute = 5, t.wSecond = 7;
    ResetToolsLog(t);
  }
  void TearDown() override { Clean(); }
  // The middle call removes a folder left at the file's own path. RemoveDirectoryW removes only
  // empty folders, so a folder that still holds other files stays.
  void Clean() {
    DeleteFileW(m_path.c_str());
    RemoveDirectoryW(m_path.c_str());
    RemoveDirectoryW(Folder(m_path).c_str());
  }
  std::wstring m_path;
};

// The header is 29 bytes: "StartTime:" (10), the date (9), a space (1), "9:5:7" (5) and two CRLFs
// (4). The trailer is a CRLF, 69 '=' and two CRLFs: 2 + 69 + 4 = 75.
TEST_F(ToolsLogTest, PassHeaderHasNoLeadingZerosAndTrailerIs75Bytes) {
  EXPECT_EQ(CopyToolsLogText(), "StartTime:2010-8-30 9:5:7\r\n\r\n");
  AppendToolsLogTrailer();
  std::string trailer = CopyToolsLogText().substr(29);
  EXPECT_EQ(trailer.size(), 75u);
  EXPECT_EQ(trailer, "\r\n" + std::string(69, '=') + "\r\n\r\n");
}

TEST_F(ToolsLogTest, AppendIsRawBytes) {
  AppendToolsLog("found mbr virus \r\n", 18);
  AppendToolsLog("\0\xff", 2);
  // The length is passed explicitly because of the embedded NUL: 29 + 18 + 2 = 49.
  EXPECT_EQ(CopyToolsLogText(), std::string("StartTime:2010-8-30 9:5:7\r\n\r\nfound mbr virus \r\n\0\xff", 49));
}

TEST_F(ToolsLogTest, FlushCreatesTheFolderAndKeepsTheText) {
  ASSERT_EQ(GetFileAttributesW(Folder(m_path).c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string pass = CopyToolsLogText();
  // A flush leaves the buffer as it was, so every flush writes the whole pass again.
  EXPECT_TRUE(FlushToolsLog());
  EXPECT_EQ(test::ReadFileBytes(m_path), pass);
  EXPECT_EQ(CopyToolsLogText(), pass);
  AppendToolsLog("more", 4);
  EXPECT_TRUE(FlushToolsLog());  // a second flush writes the pass again, then what came since
  EXPECT_EQ(test::ReadFileBytes(m_path), pass + pass + "more");
}

TEST_F(ToolsLogTest, FileAtTheLimitIsAppendedToAndAboveItReplaced) {
  const std::string pass = CopyToolsLogText();
  CreateDirectoryW(Folder(m_path).c_str(), nullptr);
  struct Row {
    size_t existing;
    bool replaced;
  } rows[] = {{0, false}, {1048575, false}, {1048576, false}, {1048577, true}, {1048576 + 4096, true}};
  for (const Row& r : rows) {
    std::string old(r.existing, 'x');
    ASSERT_TRUE(test::WriteFileBytes(m_path, old));
    EXPECT_TRUE(FlushToolsLog());
    std::string now = test::ReadFileBytes(m_path);
    EXPECT_EQ(now, r.replaced ? pass : old + pass) << r.existing;
  }
}

TEST_F(ToolsLogTest, FlushReportsAFileThatCannotBeOpened) {
  CreateDirectoryW(Folder(m_path).c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryW(m_path.c_str(), nullptr));  // a folder where the file should be
  // Opening fails on a folder, so the flush returns false and the pass text stays in memory.
  EXPECT_FALSE(FlushToolsLog());
  EXPECT_FALSE(CopyToolsLogText().empty());
}

unsigned __stdcall AppendMany(void*) {
  for (int i = 0; i < 20000; ++i) AppendToolsLog("0123456789", 10);
  return 0;
}

TEST_F(ToolsLogTest, ConcurrentAppendsAreAllKept) {
  const size_t before = CopyToolsLogText().size();
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i)
    threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, AppendMany, nullptr, 0, nullptr)));
  for (HANDLE t : threads) {
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
  std::string text = CopyToolsLogText();
  // Four threads each add 20000 ten-byte pieces, 800000 bytes in all. The size shows none was
  // lost, and the digit check shows no other bytes slipped in.
  ASSERT_EQ(text.size(), before + 4u * 20000u * 10u);
  EXPECT_EQ(text.find_first_not_of("0123456789", before), std::string::npos);
}

}  // namespace
