// The browser file repair at the end of an online pass of the real Tessaro.exe, against the vendor server on
// the build's configured address (tests/http/with-servers, NET_VENDOR_LISTEN=configured) with the published
// system-file fixture sets: system32's WININET.dll is swapped for a fixture of another MD5, and the pass is
// watched on disk (the file, the backup tree and its journal), in Tools.log, in the server's access log and in
// the window (the repair row, the restart prompt).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/tests/test_servers_win.h"
#include "sysfile/name_lists.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "tests/e2e/pass_machine_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/file_tree_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/tools_log_file_win.h"
#include "tests/win/unix_link_win.h"

namespace {

using namespace sysfile_test;
using namespace test;

const char kPublishedRow[] = "default/gdr/system32/wininet.dll";  // what this prefix's lookup chooses
const char kOtherRow[] = "kb2618444/gdr/system32/wininet.dll";    // another MD5: the damage

// The DOS path the repair names the file by: "\SystemRoot\System32\WININET.dll" with the Windows folder.
std::wstring WininetPath() { return WindowsFolder() + L"\\System32\\WININET.dll"; }

class BrowserRepairUi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_machine.Prepare());
    m_facts = PrefixFacts();
    m_published = FixtureBytes(m_facts, kPublishedRow);
    m_damaged = FixtureBytes(m_facts, kOtherRow);
    ASSERT_FALSE(m_published.empty()) << NarrowAscii(FixtureFile(m_facts, kPublishedRow));
    ASSERT_FALSE(m_damaged.empty());
    ASSERT_NE(m_published, m_damaged);
    test::RemoveTree(SystemBackupFolder());
    // No cached clean copy: the pass downloads the published one.
    DeleteFileW((CommonAppData() + L"\\Lib\\sfm3kb\\fileskb\\" + Md5Of(m_published)).c_str());
    m_journal = JournalMark();
    ASSERT_TRUE(test::WriteFileBytes(WininetPath(), m_damaged));
  }
  void TearDown() override { test::RemoveTree(SystemBackupFolder()); }

  static std::wstring SystemBackupFolder() {
    std::wstring system = SystemFolder();
    system.erase(1, 1);
    return BackupRoot() + L"\\" + system;
  }
  PassSeen RunPass() { return m_machine.RunPass(); }

  // Made before SetUp swaps the file: every file the pass may replace comes back.
  PassMachine m_machine{L"tessaro-browser-repair"};
  sysfile::SystemFacts m_facts;
  std::string m_published, m_damaged;
  JournalMark m_journal;  // made before the pass
};

// The damaged file is backed up, replaced by the published bytes, logged, reported and shown; the restart is
// offered. A second pass finds it good: no row, no clean copy asked for.
TEST_F(BrowserRepairUi, DamagedWininetIsRepairedAndASecondPassFindsItGood) {
  if (!BuildRepairsThisSystem()) GTEST_SKIP() << "the i686 build under WOW64 repairs no browser file (RefusedUnderWow64)";
  test::ToolsLogKeeper toolsLog;
  size_t mark = AccessLogMark();
  const PassSeen first = RunPass();
  ASSERT_TRUE(first.ended);
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_published) << "the target holds the published bytes";
  const std::wstring backup = SystemBackupFolder() + L"\\WININET.dll";
  EXPECT_TRUE(test::ReadFileBytes(backup) == m_damaged) << "the old bytes lie in the backup tree";
  const std::vector<std::string> journal = m_journal.Added();
  // The copy lies below the file's own folder as the repair names it ("System32"); file names match in any case.
  std::vector<std::string> lowered;
  for (const std::string& line : journal) lowered.push_back(LowerAscii(line));
  EXPECT_EQ(CountContaining(lowered, LowerAscii("\t" + Utf8(WininetPath()) + "\t" + Utf8(backup) + "\t" + NarrowAscii(Md5Of(m_damaged)))),
            1u)
      << ::testing::PrintToString(journal);
  const std::string log = toolsLog.Added();
  EXPECT_TRUE(Contains(log, Cp936(L"替换文件:" + WininetPath() + L"\r\n"))) << log;
  EXPECT_TRUE(Contains(log, Cp936(L"急救文件" + WininetPath() + L"\r\n"))) << log;
  std::vector<std::string> requests = RequestsSince(mark);
  EXPECT_EQ(CountContaining(requests, "/wfile/sys3_common/" + NarrowAscii(Md5Of(m_published)) + " 200"), 1u);
  // The report names the file (WinINet sends its backslashes as slashes); it is sent once the file is in place.
  std::string reported = LowerAscii("KB002:" + NarrowAscii(WininetPath()));
  std::replace(reported.begin(), reported.end(), '\\', '/');
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        requests = RequestsSince(mark);
        return std::any_of(requests.begin(), requests.end(), [&](const std::string& r) {
          return Contains(r, "/killerfix.htm?") && Contains(LowerAscii(r), reported);
        });
      },
      20000))
      << ::testing::PrintToString(requests);
  EXPECT_EQ(first.RowCount(L"IE文件修复"), 1u);
  EXPECT_EQ(first.RowState(L"IE文件修复"), L"已修复");
  EXPECT_TRUE(first.restartOffered);

  mark = AccessLogMark();
  const size_t logBefore = toolsLog.Added().size();
  const PassSeen second = RunPass();
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(second.RowCount(L"IE文件修复"), 0u);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
  EXPECT_FALSE(Contains(toolsLog.Added().substr(logBefore), Cp936(L"替换文件")));
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_published);
}

// A link planted as the backup folder: nothing is backed up, so no browser file is replaced or reported. (The
// restart may still be offered: the indexed item of the same pass places missing files, which need no backup.)
TEST_F(BrowserRepairUi, LinkedBackupFolderFailsTheRepair) {
  if (!BuildRepairsThisSystem()) GTEST_SKIP() << "the i686 build under WOW64 repairs no browser file (RefusedUnderWow64)";
  test::ToolsLogKeeper toolsLog;
  // The backup folder as it is (other repairs' copies) steps aside for the link and comes back.
  const std::wstring aside = BackupRoot() + L".kept-by-test";
  const bool existed = GetFileAttributesW(BackupRoot().c_str()) != INVALID_FILE_ATTRIBUTES;
  if (existed) {
    ASSERT_TRUE(MoveFileW(BackupRoot().c_str(), aside.c_str()));
  }
  struct PutBack {
    bool existed;
    std::wstring aside;
    ~PutBack() {
      if (existed) MoveFileW(aside.c_str(), BackupRoot().c_str());
    }
  };
  std::unique_ptr<PutBack> putBack;
  test::ScratchFolder elsewhere(L"tessaro_backup_link_");
  {
    test::UnixLink planted(elsewhere.Folder(), BackupRoot());
    putBack.reset(new PutBack{existed, aside});
    ASSERT_TRUE(planted.Made());
    // Every browser file present: a missing one (this prefix lacks some) would be placed without a backup, and
    // rightly so. The ones present stay as they are: the program itself loads some of them.
    for (const auto& file : sysfile::BrowserFiles()) {
      const std::wstring path = SystemFolder() + L"\\" + file.name;
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_TRUE(test::WriteFileBytes(path, "damaged " + NarrowAscii(file.name)));
      }
    }
    const size_t mark = AccessLogMark();
    const PassSeen seen = RunPass();
    ASSERT_TRUE(seen.ended);
    EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_damaged) << "the target is unchanged";
    const std::string log = toolsLog.Added();
    EXPECT_TRUE(Contains(log, Cp936(L"备份文件失败:" + WininetPath() + L",不进行修!\r\n"))) << log;
    EXPECT_FALSE(Contains(log, Cp936(L"替换文件"))) << log;
    EXPECT_FALSE(Contains(log, Cp936(L"急救文件"))) << log;
    EXPECT_EQ(seen.RowState(L"IE文件修复"), L"修复失败");
    Sleep(2000);  // a report would go out on a thread of its own
    EXPECT_EQ(CountContaining(RequestsSince(mark), "KB002:"), 0u);
    EXPECT_TRUE(test::FileNamesIn(elsewhere.Folder()).empty());
  }
}

// The i686 build on 64-bit Windows: the damaged file stays, nothing is asked of the file server, no row.
TEST_F(BrowserRepairUi, RefusedUnderWow64) {
  if (BuildRepairsThisSystem()) GTEST_SKIP() << "this system is one the build repairs (the tests above)";
  test::ToolsLogKeeper toolsLog;
  const size_t mark = AccessLogMark();
  const PassSeen seen = RunPass();
  ASSERT_TRUE(seen.ended);
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_damaged);
  EXPECT_EQ(seen.RowCount(L"IE文件修复"), 0u);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_info/"), 0u);
  EXPECT_FALSE(Contains(toolsLog.Added(), Cp936(L"替换文件")));
}

// Answers that no longer match their signatures: nothing is replaced and no row appears.
TEST_F(BrowserRepairUi, TamperedAnswersReplaceNothing) {
  test::ToolsLogKeeper toolsLog;
  std::vector<std::unique_ptr<ServedFileChange>> changes;
  const std::wstring answers = RezIru::testing_servers::VendorContentPath("file/wfile/sys3_info");
  for (const std::wstring& name : test::FileNamesIn(answers)) {
    if (name.size() < 5 || name.substr(name.size() - 5) != L".json") continue;
    const std::string relative = "file/wfile/sys3_info/" + NarrowAscii(name);
    const std::string tampered = ServedBytes(relative) + " ";
    changes.emplace_back(new ServedFileChange(relative, &tampered));
    ASSERT_TRUE(changes.back()->Done()) << relative;
  }
  ASSERT_FALSE(changes.empty());
  const size_t mark = AccessLogMark();
  const PassSeen seen = RunPass();
  ASSERT_TRUE(seen.ended);
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_damaged);
  EXPECT_EQ(seen.RowCount(L"IE文件修复"), 0u);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
  EXPECT_FALSE(Contains(toolsLog.Added(), Cp936(L"替换文件")));
}

}  // namespace
