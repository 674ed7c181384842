/*
 * Exercises the Tools.log buffer. ResetToolsLog starts a pass with a StartTime header,
 * AppendToolsLog adds raw bytes, AppendToolsLogTrailer closes the pass, CopyToolsLogText reads the
 * buffered text, and FlushToolsLog writes it to the file at ToolsLogPath. Each test starts with
 * the file and its folder removed and a pass reset to one fixed time. The tests cover the byte
 * layout, when an existing file is appended to or replaced, open failures, links in the way and
 * appends from several threads.
 */
#include <gtest/gtest.h>

#include <process.h>

#include <string>
#include <vector>

#include "support/win/tools_log_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/unix_link_win.h"

namespace {

// Everything before the last backslash, without a trailing separator. A name with no backslash
// comes back whole.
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
  // The file, or a folder planted in its place, must go before its parent, because
  // RemoveDirectoryW only removes empty folders.
  void Clean() {
    DeleteFileW(m_path.c_str());
    RemoveDirectoryW(m_path.c_str());
    RemoveDirectoryW(Folder(m_path).c_str());
  }
  std::wstring m_path;
};

TEST_F(ToolsLogTest, PassHeaderHasNoLeadingZerosAndTrailerIs75Bytes) {
  // The fields have no zero padding. "StartTime:2010-8-30 9:5:7" plus two CR LF is 29 bytes, which
  // is why the trailer is taken from offset 29.
  EXPECT_EQ(CopyToolsLogText(), "StartTime:2010-8-30 9:5:7\r\n\r\n");
  AppendToolsLogTrailer();
  std::string trailer = CopyToolsLogText().substr(29);
  // 2 + 69 + 4 = 75: CR LF, 69 '=' signs, then two CR LF.
  EXPECT_EQ(trailer.size(), 75u);
  EXPECT_EQ(trailer, "\r\n" + std::string(69, '=') + "\r\n\r\n");
}

TEST_F(ToolsLogTest, AppendIsRawBytes) {
  AppendToolsLog("found mbr virus \r\n", 18);
  // A NUL and a 0xFF byte are kept as given, so the buffer holds 29 + 18 + 2 = 49 bytes.
  AppendToolsLog("\0\xff", 2);
  EXPECT_EQ(CopyToolsLogText(), std::string("StartTime:2010-8-30 9:5:7\r\n\r\nfound mbr virus \r\n\0\xff", 49));
}

TEST_F(ToolsLogTest, FlushCreatesTheFolderAndKeepsTheText) {
  ASSERT_EQ(GetFileAttributesW(Folder(m_path).c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string pass = CopyToolsLogText();
  EXPECT_TRUE(FlushToolsLog());
  EXPECT_EQ(test::ReadFileBytes(m_path), pass);
  // Flushing leaves the buffered text in place.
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
  EXPECT_FALSE(FlushToolsLog());
  // A failed flush still keeps the buffered text.
  EXPECT_FALSE(CopyToolsLogText().empty());
}

// A link in the place of the folder: never written through. Windows renames the link itself and makes a fresh
// folder; Wine 8 follows a link even when asked for the link itself, so the flush fails there.
TEST_F(ToolsLogTest, FolderThatIsALinkIsNotWrittenThrough) {
  test::ScratchFolder target(L"tessaro_link_target_");
  test::UnixLink link(target.Folder(), Folder(m_path));
  ASSERT_TRUE(link.Made());
  const bool windowsMovesTheLink = test::PlatformOpensLinkItself(Folder(m_path));
  EXPECT_EQ(FlushToolsLog(), windowsMovesTheLink ? TRUE : FALSE);
  // On both platforms nothing lands inside the link's target.
  EXPECT_EQ(GetFileAttributesW(target.Path(L"Tools.log").c_str()), INVALID_FILE_ATTRIBUTES);
  if (windowsMovesTheLink) {
    EXPECT_EQ(test::ReadFileBytes(m_path), CopyToolsLogText());
  }
}

// Tools.log that is another name of some other file (a hard link) or a symbolic link is refused: nothing is
// appended to the file behind it, nor is it cut to nothing for being large.
class ToolsLogLinkTest : public ToolsLogTest {
protected:
  void SetUp() override {
    ToolsLogTest::SetUp();
    CreateDirectoryW(Folder(m_path).c_str(), nullptr);
    m_victim = m_elsewhere.Path(L"victim.bin");
    ASSERT_TRUE(test::WriteFileBytes(m_victim, std::string(1048577, 'v')));  // above the size that is replaced
  }
  void ExpectVictimUntouched() {
    // 1048577 bytes is one past the 1048576 limit, so a flush that followed the link would replace
    // the victim rather than append to it.
    EXPECT_TRUE(test::ReadFileBytes(m_victim) == std::string(1048577, 'v')) << "the file behind the link changed";
  }
  test::ScratchFolder m_elsewhere{L"tessaro_link_target_"};
  std::wstring m_victim;
};

TEST_F(ToolsLogLinkTest, HardLinkIsRefusedAndTheOtherFileUntouched) {
  ASSERT_TRUE(CreateHardLinkW(m_path.c_str(), m_victim.c_str(), nullptr));
  EXPECT_FALSE(FlushToolsLog());
  // Deleting Tools.log removes only that name; the victim keeps its data and is checked
  // afterwards.
  DeleteFileW(m_path.c_str());
  ExpectVictimUntouched();
  EXPECT_TRUE(FlushToolsLog()) << "a plain Tools.log in its place is written again";
  EXPECT_EQ(test::ReadFileBytes(m_path), CopyToolsLogText());
}

TEST_F(ToolsLogLinkTest, SymbolicLinkIsRefusedAndItsTargetUntouched) {
  test::UnixLink link(m_victim, m_path);
  ASSERT_TRUE(link.Made());
  const DWORD attributes = GetFileAttributesW(m_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "Wine 8 shows a symbolic link to a file as the file itself (only folder links as reparse points)";
  EXPECT_FALSE(FlushToolsLog());
  ExpectVictimUntouched();
}

unsigned __stdcall AppendMany(void*) {
  // Each thread appends 20000 pieces of 10 bytes.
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
  // 4 threads × 20000 × 10 = 800000 bytes must be added, with none lost.
  ASSERT_EQ(text.size(), before + 4u * 20000u * 10u);
  // Every byte after the header must be a digit, so no append wrote anything else into the buffer.
  EXPECT_EQ(text.find_first_not_of("0123456789", before), std::string::npos);
}

}  // namespace
