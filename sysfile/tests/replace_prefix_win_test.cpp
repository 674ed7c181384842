// What only a throwaway prefix may see (run by replace_prefix_test.sh, one suite at a time): a holder placed as
// system32\winlogon.exe, a symbolic link where the recycle folder belongs, and delayed moves left in place
// for the prefix's next start, which carries them out.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "support/win/handle_win.h"
#include "sysfile/file_processes_win.h"
#include "sysfile/file_replace_win.h"
#include "sysfile/tests/replace_fixture_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/unix_link_win.h"

namespace sysfile {
namespace {

const std::string kOld = "the damaged file's bytes";
const std::string kNew = "the clean copy's bytes, as verified";
const std::wstring kNextStartFolder = L"C:\\nextstart";
const std::wstring kRecycle = L"C:\\VlqaRecycle";

std::string Md5Text(const std::string& bytes) { return RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size())); }
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring SystemFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

TEST(Critical, WinlogonInTheSystemFolderSurvivesAHolderOfTheSameNameElsewhereEnds) {
  const std::wstring critical = SystemFile(L"winlogon.exe");
  test::RunningHolder system(critical);
  ASSERT_TRUE(system.Running());
  test::ScratchFolder scratch;
  const std::wstring elsewhere = scratch.Path(L"winlogon.exe");
  test::RunningHolder other(elsewhere);
  ASSERT_TRUE(other.Running());

  std::wstring entry;
  EXPECT_EQ(FindCriticalProcess(critical, &entry), S_OK);
  EXPECT_EQ(entry, L"winlogon.exe");
  TerminateFileProcesses(critical);
  EXPECT_TRUE(system.Running());

  TerminateFileProcesses(elsewhere);
  DWORD code = 1;
  EXPECT_TRUE(other.Ended(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(system.Running());
}

// A link where the recycle folder belongs would send a held file wherever its maker chose: the rename-away is
// skipped and the replacement waits for the next start.
TEST(RecycleLink, HeldTargetIsScheduledWithoutTheRenameAway) {
  test::ScratchFolder scratch, elsewhere(L"tessaro_link_target_");
  test::UnixLink link(elsewhere.Folder(), kRecycle);
  ASSERT_TRUE(link.Made());
  ASSERT_TRUE(GetFileAttributesW(kRecycle.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  test::PendingRenames pending;

  const std::wstring target = scratch.Path(L"holder.exe");
  test::RunningHolder holder(target);
  ASSERT_TRUE(holder.Running());
  const std::string old = test::ReadFileBytes(target);
  const std::wstring clean = scratch.Path(L"clean.tmp");
  ASSERT_TRUE(test::WriteFileBytes(clean, kNew));
  test::RecordingFileOperations files;
  ReplaceSeams seams;
  seams.files = &files;
  EXPECT_EQ(RecycleFolder(target, seams), L"");
  ASSERT_EQ(ReplaceFile(target, clean, Md5Text(kNew), seams), kReplacePending);

  EXPECT_EQ(test::ReadFileBytes(target), old);
  EXPECT_TRUE(test::FileNamesIn(elsewhere.Folder()).empty());
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(pending.Added(), (Pairs{{test::NtName(StageName(target)), L"!" + test::NtName(target)}}));
  for (const test::FileCall& call : files.calls) EXPECT_NE(call.to.find(kRecycle), 0u) << "moved into the link";
}

// Phase 1: one target held without share-delete (its replacement is scheduled) and one running program (renamed
// away, its old file's deletion scheduled). The prefix is then restarted with the schedule in place.
TEST(NextStart, Schedule) {
  CreateDirectoryW(kNextStartFolder.c_str(), nullptr);
  const std::wstring held = kNextStartFolder + L"\\held.dll", running = kNextStartFolder + L"\\holder.exe";
  const std::wstring clean = kNextStartFolder + L"\\clean.tmp";
  ASSERT_TRUE(test::WriteFileBytes(held, kOld));
  ASSERT_TRUE(test::WriteFileBytes(clean, kNew));
  RezIru::FileHandle hold(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  test::RunningHolder holder(running);
  ASSERT_TRUE(holder.Running());

  ReplaceSeams seams;
  ASSERT_EQ(ReplaceFile(held, clean, Md5Text(kNew), seams), kReplacePending);
  ASSERT_EQ(ReplaceFile(running, clean, Md5Text(kNew), seams), kReplacePending);
  EXPECT_TRUE(Exists(StageName(held)));
  EXPECT_EQ(test::FileNamesIn(kRecycle).size(), 1u);
  EXPECT_NE(GetFileAttributesW(kRecycle.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "made hidden";
}

// Phase 2, after the restart.
TEST(NextStart, Check) {
  const std::wstring held = kNextStartFolder + L"\\held.dll", running = kNextStartFolder + L"\\holder.exe";
  EXPECT_EQ(test::ReadFileBytes(held), kNew);
  EXPECT_FALSE(Exists(StageName(held)));
  EXPECT_EQ(test::ReadFileBytes(running), kNew);
  EXPECT_TRUE(test::FileNamesIn(kRecycle).empty()) << "the recycled program is gone";
  bool existed = false;
  EXPECT_TRUE(test::PendingRenames::Read(&existed).empty());
}

}  // namespace
}  // namespace sysfile
