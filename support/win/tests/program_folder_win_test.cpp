// The program's folders under the all-users application data: what is made, what is trusted, what is moved
// aside. Owners and DACLs go through a fake seam (Wine keeps no descriptor on files); links, moves and the
// files themselves are real.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/win/backup_folder_win.h"
#include "support/win/folders_win.h"
#include "support/win/program_folder_win.h"
#include "tests/win/fake_folder_security_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/unix_link_win.h"

namespace {

using RezIru::ProgramFolder;

// Owner is Administrators (BA). The DACL is protected and grants full access only to
// Administrators and SYSTEM, inherited by files and subfolders below. Every fresh folder except
// the Tools log one is expected to carry this descriptor.
const wchar_t kAdminsOnly[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// The same descriptor with one more inheritable allow entry for Users (BU). Its access mask is
// matched as written, not interpreted.
const wchar_t kUsersMayRead[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// What lies beside a folder under names that start with its own and a dot.
std::vector<std::wstring> Siblings(const std::wstring& path) {
  // The prefix is the last path component and a dot, for example "vplug_quarantine.". The prefix
  // check drops the folder itself from the wildcard matches.
  const std::wstring prefix = path.substr(path.find_last_of(L'\\') + 1) + L".";
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L".*").c_str(), &found);  // also matches the name without a dot
  // No match at all gives an empty list rather than a failure.
  if (find == INVALID_HANDLE_VALUE) return names;
  do
    if (std::wstring(found.cFileName).rfind(prefix, 0) == 0) names.push_back(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// Each test gets its own scratch folder as the parent and one fake security seam. The fake records
// a descriptor per path and counts folder creates and descriptor writes across the whole test.
class ProgramFolderTest : public ::testing::Test {
protected:
  std::wstring Parent() const { return m_scratch.Folder() + L"\\"; }
  std::wstring PathOf(ProgramFolder which) const { return Parent() + RezIru::ProgramFolderName(which); }
  // A folder planted under the program folder's name, holding one file.
  std::wstring Plant(ProgramFolder which, const wchar_t* sddl) {
    std::wstring path = PathOf(which);
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    EXPECT_TRUE(test::WriteFileBytes(path + L"\\planted.txt", "planted"));
    // With a null sddl the fake holds no descriptor for the folder, and the tests treat that as a
    // descriptor that cannot be read.
    if (sddl) m_security.Plant(path, sddl);
    return path;
  }

  test::ScratchFolder m_scratch{L"tessaro_folder_"};
  test::FakeFolderSecurity m_security;
};

TEST_F(ProgramFolderTest, FreshFolderIsOwnedByAdministratorsWithItsProtectedDacl) {
  const struct {
    ProgramFolder which;
    const wchar_t* name;
    const wchar_t* sddl;
  } rows[] = {
      {ProgramFolder::kToolsLog, L"vornaTools", kUsersMayRead},  // Users read Tools.log (the finish dialog's link)
      {ProgramFolder::kBackup, L"vorna_systemfile_back", kAdminsOnly},
      {ProgramFolder::kQuarantine, L"vplug_quarantine", kAdminsOnly},
      {ProgramFolder::kGameLists, L"vorna_gamefix", kAdminsOnly},
  };
  // Every kind of folder opens under the same parent, and the returned path ends in a backslash.
  // Each folder must carry its expected descriptor.
  for (const auto& row : rows) {
    std::wstring folder;
    ASSERT_EQ(RezIru::OpenProgramFolder(Parent(), row.which, m_security, folder), S_OK) << row.name;
    EXPECT_EQ(folder, Parent() + row.name + L"\\");
    EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << row.name;
    EXPECT_EQ(m_security.Text(Parent() + row.name), test::CanonicalSddl(row.sddl)) << row.name;
  }
  // Four folders give four creates and no writes. Each descriptor is given when its folder is
  // created, never patched afterwards.
  EXPECT_EQ(m_security.creates, static_cast<int>(std::size(rows)));
  EXPECT_EQ(m_security.writes, 0);
}

TEST_F(ProgramFolderTest, FolderOfAnotherOwnerIsMovedAsideAndAFreshOneMade) {
  const struct {
    const wchar_t* sddl;  // null: a descriptor that cannot be read (a DACL that shuts Administrators out)
    const wchar_t* why;
  } rows[] = {
      {L"O:BUD:(A;OICI;FA;;;BU)", L"Users"},
      {L"O:S-1-5-21-1-2-3-1000D:(A;OICI;FA;;;WD)", L"a user account"},
      {L"O:WDD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", L"Everyone, even with our DACL"},
      {nullptr, L"unreadable"},
  };
  for (const auto& row : rows) {
    // A fresh parent per row keeps earlier rows' moved-aside folders out of the Siblings count.
    test::ScratchFolder scratch(L"tessaro_folder_");
    const std::wstring parent = scratch.Folder() + L"\\";
    const std::wstring path = parent + L"vplug_quarantine";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    ASSERT_TRUE(test::WriteFileBytes(path + L"\\planted.txt", "planted"));
    if (row.sddl) m_security.Plant(path, row.sddl);

    std::wstring folder;
    ASSERT_EQ(RezIru::OpenProgramFolder(parent, ProgramFolder::kQuarantine, m_security, folder), S_OK) << row.why;
    EXPECT_EQ(folder, path + L"\\");
    // The planted file is gone from the path, so the whole foreign folder was renamed, not emptied
    // in place.
    EXPECT_EQ(GetFileAttributesW((path + L"\\planted.txt").c_str()), INVALID_FILE_ATTRIBUTES) << row.why;
    EXPECT_EQ(m_security.Text(path), test::CanonicalSddl(kAdminsOnly)) << row.why;
    std::vector<std::wstring> aside = Siblings(path);
    ASSERT_EQ(aside.size(), 1u) << row.why;
    // The moved-aside name is the folder's name, then ".untrusted-", then a suffix this test does
    // not check.
    EXPECT_EQ(aside[0].rfind(L"vplug_quarantine.untrusted-", 0), 0u) << aside[0];
    EXPECT_EQ(test::ReadFileBytes(parent + aside[0] + L"\\planted.txt"), "planted") << "nothing of it is lost";
  }
}

TEST_F(ProgramFolderTest, FolderOfAdministratorsOrSystemIsKeptAndItsDaclMended) {
  const struct {
    const wchar_t* sddl;
    bool rewritten;
  } rows[] = {
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", false},
      {L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", false},
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", true},  // Everyone may write
      {L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", true},                   // inherits from above
      {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},                  // another order
      {L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", true},  // Users may read
      {L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)", true},                          // nothing inherited below
  };
  // A folder owned by Administrators or SYSTEM keeps its contents in place. Its DACL is rewritten
  // exactly once when it differs from kAdminsOnly in any way: an extra entry, entry order, a
  // missing protected flag or missing inheritance. When it matches exactly, nothing is written.
  for (const auto& row : rows) {
    test::ScratchFolder scratch(L"tessaro_folder_");
    const std::wstring path = scratch.Folder() + L"\\vorna_systemfile_back";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    ASSERT_TRUE(test::WriteFileBytes(path + L"\\kept.bin", "kept"));
    m_security.Plant(path, row.sddl);
    // Writes are counted from before the call because m_security is shared by all rows.
    const int writesBefore = m_security.writes;

    std::wstring folder;
    ASSERT_EQ(RezIru::OpenProgramFolder(scratch.Folder() + L"\\", ProgramFolder::kBackup, m_security, folder), S_OK)
        << row.sddl;
    EXPECT_EQ(test::ReadFileBytes(path + L"\\kept.bin"), "kept") << row.sddl;
    EXPECT_TRUE(Siblings(path).empty()) << row.sddl;
    EXPECT_EQ(m_security.writes - writesBefore, row.rewritten ? 1 : 0) << row.sddl;
    EXPECT_EQ(m_security.Text(path), row.rewritten ? test::CanonicalSddl(kAdminsOnly) : test::CanonicalSddl(row.sddl))
        << row.sddl;
  }
}

TEST_F(ProgramFolderTest, FolderThatCannotBeMovedAsideFailsAndNothingIsWritten) {
  // Owned by Users, so opening it means trying to move it aside.
  const std::wstring path = Plant(ProgramFolder::kToolsLog, L"O:BUD:(A;OICI;FA;;;BU)");
  // Held open without delete sharing, as a user's program holding it would: it cannot be renamed.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The sentinel shows the output is assigned only on success.
  std::wstring folder = L"untouched";
  HRESULT hr = RezIru::OpenProgramFolder(Parent(), ProgramFolder::kToolsLog, m_security, folder);
  // Closed right after the call, since only the call itself needs the rename blocked.
  CloseHandle(held);
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_EQ(folder, L"untouched");
  EXPECT_EQ(test::ReadFileBytes(path + L"\\planted.txt"), "planted");
  EXPECT_TRUE(Siblings(path).empty());
  // The failure comes before anything is made. No create and no descriptor write happen, and the
  // planted descriptor stays as it was.
  EXPECT_EQ(m_security.creates + m_security.writes, 0);
  EXPECT_EQ(m_security.Text(path), test::CanonicalSddl(L"O:BUD:(A;OICI;FA;;;BU)"));
}

TEST_F(ProgramFolderTest, FileInThePlaceOfTheFolderIsRefusedAndLeftAlone) {
  const std::wstring path = PathOf(ProgramFolder::kBackup);
  // A plain file under the folder's name must get ERROR_DIRECTORY and be neither renamed nor
  // removed.
  ASSERT_TRUE(test::WriteFileBytes(path, "a file"));
  std::wstring folder;
  EXPECT_EQ(RezIru::OpenProgramFolder(Parent(), ProgramFolder::kBackup, m_security, folder),
            HRESULT_FROM_WIN32(ERROR_DIRECTORY));
  EXPECT_EQ(test::ReadFileBytes(path), "a file");
  EXPECT_EQ(m_security.creates + m_security.writes, 0);
}

TEST_F(ProgramFolderTest, LinkInThePlaceOfTheFolderIsNeverWrittenThrough) {
  test::ScratchFolder target(L"tessaro_link_target_");
  ASSERT_TRUE(test::WriteFileBytes(target.Path(L"mine.txt"), "mine"));
  const std::wstring path = PathOf(ProgramFolder::kQuarantine);
  // A link at the folder's path points at the target folder, and it must show as a reparse point
  // before the call.
  test::UnixLink link(target.Folder(), path);
  ASSERT_TRUE(link.Made());
  ASSERT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

  std::wstring folder;
  HRESULT hr = RezIru::OpenProgramFolder(Parent(), ProgramFolder::kQuarantine, m_security, folder);
  // PlatformOpensLinkItself picks the expected outcome. If the link can be opened as itself, it is
  // renamed aside. Otherwise the call returns kLinkInPlace and changes nothing.
  if (test::PlatformOpensLinkItself(path)) {
    // Windows: the link itself is renamed and a fresh folder made.
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    ASSERT_EQ(Siblings(path).size(), 1u);
  } else {
    // Wine 8 follows the link even when asked for the link itself: a rename would move its target instead.
    EXPECT_EQ(hr, RezIru::kLinkInPlace);
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays";
    EXPECT_TRUE(Siblings(path).empty());
  }
  // On both platforms the target keeps its own file, gets no planted file, has no descriptor in
  // the fake, and no descriptor was written anywhere.
  EXPECT_EQ(test::ReadFileBytes(target.Path(L"mine.txt")), "mine");
  EXPECT_EQ(GetFileAttributesW(target.Path(L"planted.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(m_security.Text(target.Folder()).empty());
  EXPECT_EQ(m_security.writes, 0);
}

TEST_F(ProgramFolderTest, PathIsMadeLevelByLevelAndAForeignLevelOnTheWayIsReplaced) {
  // A planted middle level: moved aside like a top-level folder, so nothing below it is trusted.
  ASSERT_TRUE(CreateDirectoryW((Parent() + L"Lib").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(Parent() + L"Lib\\planted.txt", "planted"));
  m_security.Plant(Parent() + L"Lib", L"O:BUD:(A;OICI;FA;;;BU)");

  std::wstring folder;
  // The relative path is walked one level at a time. With a trailing backslash here and without
  // one on the second call, both give the same folder ending in one backslash.
  ASSERT_EQ(RezIru::OpenProgramFolderPath(Parent(), L"Lib\\sfm3kb\\fileskb\\", m_security, folder), S_OK);
  EXPECT_EQ(folder, Parent() + L"Lib\\sfm3kb\\fileskb\\");
  // Every level carries kAdminsOnly, not only the last one.
  for (const wchar_t* level : {L"Lib", L"Lib\\sfm3kb", L"Lib\\sfm3kb\\fileskb"}) {
    EXPECT_EQ(m_security.Text(Parent() + level), test::CanonicalSddl(kAdminsOnly)) << level;
  }
  EXPECT_EQ(GetFileAttributesW((Parent() + L"Lib\\planted.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // Only Lib was foreign, so exactly one folder lies moved aside beside it.
  EXPECT_EQ(Siblings(Parent() + L"Lib").size(), 1u);
  // Opened again, every level is kept as it is.
  const int creates = m_security.creates;
  ASSERT_EQ(RezIru::OpenProgramFolderPath(Parent(), L"Lib\\sfm3kb\\fileskb", m_security, folder), S_OK);
  EXPECT_EQ(folder, Parent() + L"Lib\\sfm3kb\\fileskb\\");
  // No new creates: on the second open every level passes the owner and DACL checks as it stands.
  EXPECT_EQ(m_security.creates, creates);
}

TEST_F(ProgramFolderTest, PathWithALinkOnTheWayIsNeverWalkedThroughOnWine) {
  test::ScratchFolder target(L"tessaro_link_target_");
  ASSERT_TRUE(CreateDirectoryW((Parent() + L"Lib").c_str(), nullptr));
  m_security.Plant(Parent() + L"Lib", kAdminsOnly);  // a trusted first level: the link is met below it
  const std::wstring link = Parent() + L"Lib\\sfm3kb";
  test::UnixLink made(target.Folder(), link);
  ASSERT_TRUE(made.Made());
  std::wstring folder = L"untouched";
  const HRESULT hr = RezIru::OpenProgramFolderPath(Parent(), L"Lib\\sfm3kb\\fileskb\\", m_security, folder);
  if (test::PlatformOpensLinkItself(link)) {
    EXPECT_EQ(hr, S_OK);  // Windows: the link is renamed and fresh folders made
  } else {
    EXPECT_EQ(hr, RezIru::kLinkInPlace);
    EXPECT_EQ(folder, L"untouched");
  }
  // On both platforms no fileskb folder appears inside the link's target.
  EXPECT_EQ(GetFileAttributesW(target.Path(L"fileskb").c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing is made behind the link";
}

TEST_F(ProgramFolderTest, PathLevelsThatLeaveTheParentAreRefused) {
  // Each is refused with E_INVALIDARG before anything is touched. The cases are an empty path, a
  // leading separator, an empty level, ".." or ".", a forward slash and a drive-relative name.
  for (const wchar_t* relative : {L"", L"\\", L"Lib\\\\x", L"..\\x", L"Lib\\.\\x", L"Lib/x", L"C:x"}) {
    std::wstring folder = L"untouched";
    EXPECT_EQ(RezIru::OpenProgramFolderPath(Parent(), relative, m_security, folder), E_INVALIDARG) << relative;
    EXPECT_EQ(folder, L"untouched") << relative;
  }
}

// The real file system: whether it keeps an owner is measured here with raw calls, not with the code under
// test; where it does not (Wine), the owner rules have nothing to hold on to and a folder is used as it is.
TEST_F(ProgramFolderTest, PlatformSecurityChecksOwnersOnlyWhereTheFileSystemKeepsThem) {
  // The probe folder is made with kAdminsOnly through the plain API. Reading its owner back as BA
  // shows the file system stored the owner.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminsOnly, SDDL_REVISION_1, &sd, nullptr));
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd, FALSE};
  const std::wstring probe = m_scratch.Path(L"raw-probe");
  ASSERT_TRUE(CreateDirectoryW(probe.c_str(), &sa));
  LocalFree(sd);
  PSECURITY_DESCRIPTOR read = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(probe.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, nullptr, nullptr,
                                  nullptr, nullptr, &read),
            static_cast<DWORD>(ERROR_SUCCESS));
  const bool kept = test::OwnerAndDaclText(read).rfind(L"O:BA", 0) == 0;
  LocalFree(read);
  RemoveDirectoryW(probe.c_str());

  // The real seam must reach the same answer as the raw probe about the scratch parent.
  RezIru::CNamedObjectSecurity files(SE_FILE_OBJECT);
  EXPECT_EQ(files.KeepsOwners(Parent()), kept);
  std::vector<std::wstring> left;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((Parent() + L"*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // Names starting with a dot are skipped, which covers "." and "..".
  do
    if (found.cFileName[0] != L'.') left.push_back(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_TRUE(left.empty()) << "the probe leaves nothing behind";

  // Only where owners are not kept: a planted folder with no descriptor of its own is used as it
  // is, with its contents kept and nothing moved aside.
  if (!kept) {
    const std::wstring path = Plant(ProgramFolder::kBackup, nullptr);
    std::wstring folder;
    ASSERT_EQ(RezIru::OpenProgramFolder(Parent(), ProgramFolder::kBackup, files, folder), S_OK);
    EXPECT_EQ(test::ReadFileBytes(path + L"\\planted.txt"), "planted");
    EXPECT_TRUE(Siblings(path).empty());
  }
}

// The backup folder of the program itself goes through the same rules.
TEST(BackupFolder, LinkInItsPlaceIsNotUsed) {
  // This runs against the real all-users application data folder. An existing backup folder is
  // renamed away first and renamed back at the end.
  const std::wstring path = RezIru::CommonAppDataFolder() + L"vorna_systemfile_back";
  const std::wstring saved = path + L".saved-by-test";
  const bool existed = MoveFileExW(path.c_str(), saved.c_str(), 0) != FALSE;
  {
    test::ScratchFolder target(L"tessaro_link_target_");
    test::UnixLink link(target.Folder(), path);
    ASSERT_TRUE(link.Made());
    // If the link can be opened as itself, BackupFolder replaces it with a real folder, which the
    // test then removes. Otherwise BackupFolder and UniqueBackupPath both return empty strings.
    if (test::PlatformOpensLinkItself(path)) {
      EXPECT_EQ(RezIru::BackupFolder(), path + L"\\");
      EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
      RemoveDirectoryW(path.c_str());
    } else {
      EXPECT_EQ(RezIru::BackupFolder(), L"");
      EXPECT_EQ(RezIru::UniqueBackupPath(L"stem", L".bin"), L"");
    }
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(target.Path(L"*").c_str(), &found);
    int entries = 0;
    if (find != INVALID_HANDLE_VALUE) {
      // Counts the entries whose names do not start with a dot.
      do entries += found.cFileName[0] != L'.';
      while (FindNextFileW(find, &found));
      FindClose(find);
    }
    EXPECT_EQ(entries, 0) << "nothing written through the link";
  }
  // The folder is restored only if it was moved away at the start.
  if (existed) MoveFileExW(saved.c_str(), path.c_str(), 0);
}

}  // namespace
