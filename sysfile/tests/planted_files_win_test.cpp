// The planted-DLL sweep in the test prefix, in-process: folders come from programs seeded into the user's
// recent-program cache (taken out again afterwards), files and backups lie in scratch folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "support/win/handle_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/planted_files_win.h"
#include "sysfile/system_facts_win.h"
#include "sysfile/tests/planted_fixture_win.h"
#include "sysfile/tests/replace_fixture_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/text_forms_win.h"
#include "tests/win/unix_link_win.h"

namespace sysfile {
namespace {

using planted_test::Reported;
using planted_test::WriteAged;

const std::string kGarbage = "MZ? no, a planted loader's dropped bytes";

// Answers "signed" for the paths it was given, whatever the platform knows.
class SignedPaths final : public ISignatureTest {
public:
  bool IsSigned(const std::wstring& path) override {
    for (const std::wstring& one : paths)
      if (one == path) return true;
    return false;
  }
  std::vector<std::wstring> paths;
};

std::string Md5Text(const std::string& bytes) { return RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size())); }
bool Exists(const std::wstring& path) { return GetFileAttributesW((L"\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Ansi(const std::wstring& text) {
  std::string ansi;
  ToThreadAnsi(text.data(), text.size(), &ansi);
  return ansi;
}

using test::CrLfLines;
using test::Utf8;

class PlantedTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ReadSystemFacts(&m_facts), S_OK);
    m_image = planted_test::ImageBytes();
    ASSERT_FALSE(m_image.empty()) << "SYSFILE_NO_VERSION_DLL names the fixture image";
    std::wstring windows = m_facts.windowsFolder, folder = m_folder.Folder();
    CharLowerBuffW(&windows[0], static_cast<DWORD>(windows.size()));
    CharLowerBuffW(&folder[0], static_cast<DWORD>(folder.size()));
    ASSERT_EQ(folder.find(windows), std::wstring::npos) << "the scratch folders lie outside the Windows folder";
    m_seams.signatureTest = &m_signature;
    m_seams.backup.dataFolder = m_data.Folder() + L"\\";
  }

  // What the sweep finds in this test's folders (the prefix's own cache may name other programs).
  std::vector<std::wstring> Find() const {
    std::vector<std::wstring> all, ours;
    FindPlantedFiles(m_facts, m_seams, &all);
    for (const std::wstring& path : all)
      if (path.find(L"tessaro_planted_") != std::wstring::npos) ours.push_back(path);
    return ours;
  }
  std::wstring Program(const test::ScratchFolder& folder) const { return folder.Path(L"app.exe"); }
  // The backup tree's copy of a file in folder: the folder's path without its ':' below the backup root.
  std::wstring BackupOf(const std::wstring& reported) const {
    std::wstring path = reported.substr(4);  // without "\\?\"
    path.erase(1, 1);
    return m_data.Path(L"vorna_systemfile_back\\") + path;
  }
  std::string Journal() const { return test::ReadFileBytes(m_data.Path(L"vorna_systemfile_back\\journal.txt")); }

  SystemFacts m_facts;
  std::string m_image;
  SignedPaths m_signature;
  IndexedRepairSeams m_seams;
  test::ScratchFolder m_folder{L"tessaro_planted_"};
  test::ScratchFolder m_data{L"tessaro_planteddata_"};
};

TEST_F(PlantedTest, RecentImageBesideAProgramIsRemovedAfterBothCopiesMatchIt) {
  planted_test::SeededPrograms cache(m_facts, {Program(m_folder)});
  ASSERT_TRUE(cache.Made());
  const std::wstring lpk = m_folder.Path(L"lpk.dll");
  ASSERT_TRUE(WriteAged(lpk, m_image, 1));

  const std::vector<std::wstring> planted = Find();
  ASSERT_EQ(planted, std::vector<std::wstring>{Reported(m_folder.Folder(), L"lpk.dll")});
  std::string log;
  EXPECT_EQ(RemovePlantedFile(planted[0], m_seams, &log), PlantedResult::kRemoved);

  EXPECT_FALSE(Exists(lpk));
  EXPECT_EQ(test::ReadFileBytes(lpk + L".pelto"), m_image);
  EXPECT_EQ(test::ReadFileBytes(BackupOf(planted[0])), m_image);
  const std::vector<std::string> journal = CrLfLines(Journal());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].find("\t" + Utf8(planted[0]) + "\t"), std::string::npos) << journal[0];
  EXPECT_EQ(journal[0].substr(journal[0].size() - 32), Md5Text(m_image));
  EXPECT_EQ(log, Ansi(L"Search Path Inject\t" + planted[0] + L"\r\n"));
}

// A file that can be read but not deleted now (open without delete sharing, as a loaded DLL is) is renamed onto
// its ".pelto" at the next start, after both copies were made and checked.
TEST_F(PlantedTest, UndeletableFileIsRenamedOntoItsPeltoAtTheNextStart) {
  const std::wstring lpk = m_folder.Path(L"lpk.dll");
  ASSERT_TRUE(WriteAged(lpk, kGarbage, 0));
  const std::wstring path = Reported(m_folder.Folder(), L"lpk.dll");
  RezIru::FileHandle hold(CreateFileW(lpk.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  test::RecordingFileOperations files;
  m_seams.replace.files = &files;
  test::PendingRenames pending;

  std::string log;
  EXPECT_EQ(RemovePlantedFile(path, m_seams, &log), PlantedResult::kScheduled);
  EXPECT_EQ(test::ReadFileBytes(lpk), kGarbage);
  EXPECT_EQ(test::ReadFileBytes(lpk + L".pelto"), kGarbage);
  EXPECT_EQ(test::ReadFileBytes(BackupOf(path)), kGarbage);
  ASSERT_FALSE(files.calls.empty());
  const test::FileCall& last = files.calls.back();
  EXPECT_EQ(last.op, L"MoveFileEx");
  EXPECT_EQ(last.from, path);
  EXPECT_EQ(last.to, path + L".pelto");
  EXPECT_EQ(last.flags, static_cast<DWORD>(MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(pending.Added().size(), 1u);
  EXPECT_EQ(log, Ansi(L"Search Path Inject\t" + path + L"\r\n"));
}

// A ".pelto" an earlier pass left with other bytes is another file's only copy: it goes to the backup tree
// before the new copy takes its name.
TEST_F(PlantedTest, EarlierDifferentPeltoIsKeptInTheBackupTree) {
  const std::wstring lpk = m_folder.Path(L"lpk.dll");
  ASSERT_TRUE(WriteAged(lpk, kGarbage, 0));
  ASSERT_TRUE(test::WriteFileBytes(lpk + L".pelto", "an earlier planted file"));
  const std::wstring path = Reported(m_folder.Folder(), L"lpk.dll");

  std::string log;
  EXPECT_EQ(RemovePlantedFile(path, m_seams, &log), PlantedResult::kRemoved);
  EXPECT_FALSE(Exists(lpk));
  EXPECT_EQ(test::ReadFileBytes(lpk + L".pelto"), kGarbage);
  EXPECT_EQ(test::ReadFileBytes(BackupOf(path) + L".pelto"), "an earlier planted file");
  EXPECT_EQ(test::ReadFileBytes(BackupOf(path)), kGarbage);
  EXPECT_EQ(CrLfLines(Journal()).size(), 2u);
}

// The evidence, file by file, in one program folder holding seven listed names (below the system-tree mark).
TEST_F(PlantedTest, TakenWhenNotAnImageUnreadableOrRecentUnlessSigned) {
  const struct {
    const wchar_t* name;
    bool image;
    int daysAgo;
    bool isSigned;
    bool held;
    bool taken;
  } rows[] = {
      {L"lpk.dll", true, 0, true, false, false},        // recent, but its vendor signed it
      {L"imm32.dll", true, 30, false, true, true},      // held without sharing: cannot be read
      {L"usp10.dll", true, 30, false, false, false},    // an old image: the program's own
      {L"cmd.exe", true, 30, false, false, false},
      {L"msimg32.dll", true, 6, false, false, true},    // inside the seven days
      {L"dnsapi.dll", false, 30, false, false, true},   // no image, whatever its age
      {L"msiexec.exe ", false, 30, false, false, true}, // the listed name with its space
  };
  std::vector<RezIru::FileHandle> holds;
  std::vector<std::wstring> expected;
  for (const auto& row : rows) {
    const std::wstring file = L"\\\\?\\" + m_folder.Path(row.name);
    ASSERT_TRUE(WriteAged(file, row.image ? m_image : kGarbage, row.daysAgo)) << Utf8(row.name);
    if (row.isSigned) m_signature.paths.push_back(Reported(m_folder.Folder(), row.name));
    if (row.held) {
      holds.emplace_back(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(holds.back());
    }
  }
  // Not listed: "msiexec.exe" without the space.
  ASSERT_TRUE(WriteAged(m_folder.Path(L"msiexec.exe"), kGarbage, 0));
  // The list's order: imm32.dll, msimg32.dll, dnsapi.dll, "msiexec.exe ".
  for (const wchar_t* name : {L"imm32.dll", L"msimg32.dll", L"dnsapi.dll", L"msiexec.exe "})
    expected.push_back(Reported(m_folder.Folder(), name));

  // The folder twice (another value of the same program, another case) and a value that names no drive.
  std::wstring upper = Program(m_folder) + L".FriendlyAppName";
  CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
  planted_test::SeededPrograms cache(m_facts, {Program(m_folder), upper, L"@%SystemRoot%\\system32\\shell32.dll,-22"});
  ASSERT_TRUE(cache.Made());
  EXPECT_EQ(Find(), expected);
  holds.clear();
  DeleteFileW((L"\\\\?\\" + m_folder.Path(L"msiexec.exe ")).c_str());  // the scratch folder's removal drops the space
}

// A folder holding eight listed names is a system tree, and the Windows folder's own programs are never
// searched; a program folder seeded beside them still is.
TEST_F(PlantedTest, SystemTreesAndTheWindowsFolderAreNotSearched) {
  test::ScratchFolder tree{L"tessaro_planted_tree_"};
  const wchar_t* const eight[] = {L"lpk.dll", L"usp10.dll", L"imm32.dll", L"msimg32.dll",
                                  L"dnsapi.dll", L"cmd.exe", L"hal.dll", L"smss.exe"};
  for (const wchar_t* name : eight) ASSERT_TRUE(WriteAged(tree.Path(name), kGarbage, 0));
  const std::wstring inWindows = m_facts.windowsFolder + L"\\tessaro_planted_" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(inWindows.c_str(), nullptr));
  ASSERT_TRUE(WriteAged(inWindows + L"\\lpk.dll", kGarbage, 0));
  ASSERT_TRUE(WriteAged(m_folder.Path(L"lpk.dll"), kGarbage, 0));

  {
    planted_test::SeededPrograms cache(
        m_facts, {Program(tree), inWindows + L"\\app.exe", Program(m_folder)});
    ASSERT_TRUE(cache.Made());
    EXPECT_EQ(Find(), std::vector<std::wstring>{Reported(m_folder.Folder(), L"lpk.dll")});
  }
  test::RemoveTree(inWindows);
}

// Without a trusted backup nothing is deleted: the file stays with its bytes and its line says it failed.
TEST_F(PlantedTest, FailedBackupLeavesTheFile) {
  const std::wstring lpk = m_folder.Path(L"lpk.dll");
  const std::wstring path = Reported(m_folder.Folder(), L"lpk.dll");
  test::ScratchFolder elsewhere{L"tessaro_linktarget_"};
  const std::wstring notAFolder = m_data.Path(L"a file");
  ASSERT_TRUE(test::WriteFileBytes(notAFolder, "in the way"));
  const struct {
    const char* what;
    bool link;
    std::wstring dataFolder;
  } rows[] = {
      {"the backup folder a link", true, m_data.Folder() + L"\\"},
      {"the data folder a file", false, notAFolder + L"\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(WriteAged(lpk, kGarbage, 0));
    DeleteFileW((lpk + L".pelto").c_str());
    std::unique_ptr<test::UnixLink> link;
    if (row.link) {
      link.reset(new test::UnixLink(elsewhere.Folder(), m_data.Path(L"vorna_systemfile_back")));
      ASSERT_TRUE(link->Made());
    }
    m_seams.backup.dataFolder = row.dataFolder;
    std::string log;
    EXPECT_EQ(RemovePlantedFile(path, m_seams, &log), PlantedResult::kFailed);
    EXPECT_EQ(test::ReadFileBytes(lpk), kGarbage);
    EXPECT_EQ(log, Ansi(L"Search Path Inject\t" + path + L"\t修复失败\r\n"));
    EXPECT_TRUE(test::ReadFileBytes(elsewhere.Path(L"journal.txt")).empty()) << "written through the link";
  }
}

// The cache is only read: a user whose shell never made it gets none from the sweep.
TEST_F(PlantedTest, FindingCreatesNoCacheKey) {
  ASSERT_FALSE(planted_test::CacheKeyExists(m_facts)) << "this prefix's shell made the cache key";
  std::vector<std::wstring> planted;
  FindPlantedFiles(m_facts, m_seams, &planted);
  EXPECT_TRUE(planted.empty());
  EXPECT_FALSE(planted_test::CacheKeyExists(m_facts));
}

}  // namespace
}  // namespace sysfile
