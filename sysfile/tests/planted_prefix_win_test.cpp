// What only a throwaway prefix may see (run by planted_prefix_test.sh, one suite at a time): drive letters the
// script mapped with their types (Wine takes a drive's type from HKLM\Software\Wine\Drives when the prefix
// starts), and a held planted file whose rename waits for the prefix's next start.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/win/handle_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/planted_files_win.h"
#include "sysfile/system_facts_win.h"
#include "sysfile/tests/planted_fixture_win.h"
#include "tests/win/file_bytes_win.h"

namespace sysfile {
namespace {

const std::string kPlanted = "a planted loader's bytes";
const std::wstring kNextStartFolder = L"C:\\plantedstart";

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

SystemFacts Facts() {
  SystemFacts facts;
  EXPECT_EQ(ReadSystemFacts(&facts), S_OK);
  return facts;
}

// The script maps n: as a network drive, o: as a floppy drive and p: as a CD drive, each to an empty folder.
TEST(Drives, OnlyLocalFixedAndRemovableDrivesAreSearched) {
  const struct {
    const wchar_t* root;
    UINT type;
    bool searched;
  } rows[] = {
      {L"n:\\", DRIVE_REMOTE, false},
      {L"o:\\", DRIVE_REMOVABLE, true},
      {L"p:\\", DRIVE_CDROM, false},
  };
  const SystemFacts facts = Facts();
  std::vector<std::wstring> programs, expected;
  for (const auto& row : rows) {
    ASSERT_EQ(GetDriveTypeW(row.root), row.type) << "the script's drive map";
    const std::wstring folder = std::wstring(row.root) + L"app";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(planted_test::WriteAged(folder + L"\\lpk.dll", kPlanted, 0));
    programs.push_back(folder + L"\\app.exe");
    if (row.searched) expected.push_back(planted_test::Reported(folder, L"lpk.dll"));
  }
  planted_test::SeededPrograms cache(facts, programs);
  ASSERT_TRUE(cache.Made());
  IndexedRepairSeams seams;
  std::vector<std::wstring> planted;
  FindPlantedFiles(facts, seams, &planted);
  EXPECT_EQ(planted, expected);
}

// Phase 1: the planted file is held without sharing, so it can be neither read nor deleted; an earlier
// ".pelto" with other bytes lies beside it. The process ends with the hold, the prefix restarts.
TEST(NextStart, Schedule) {
  CreateDirectoryW(kNextStartFolder.c_str(), nullptr);
  const std::wstring lpk = kNextStartFolder + L"\\lpk.dll";
  ASSERT_TRUE(planted_test::WriteAged(lpk, kPlanted, 0));
  ASSERT_TRUE(test::WriteFileBytes(lpk + L".pelto", "an earlier planted file"));
  RezIru::FileHandle hold(CreateFileW(lpk.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);

  IndexedRepairSeams seams;
  seams.backup.dataFolder = kNextStartFolder + L"\\data\\";
  CreateDirectoryW(seams.backup.dataFolder.c_str(), nullptr);
  const std::wstring path = L"\\\\?\\c:\\plantedstart\\lpk.dll";
  std::string log;
  EXPECT_EQ(RemovePlantedFile(path, seams, &log), PlantedResult::kScheduled);
  EXPECT_TRUE(Exists(lpk));
  EXPECT_EQ(test::ReadFileBytes(seams.backup.dataFolder + L"vorna_systemfile_back\\c\\plantedstart\\lpk.dll.pelto"),
            "an earlier planted file");
  std::string line;
  const std::wstring wide = L"Search Path Inject\t" + path + L"\r\n";
  ASSERT_TRUE(ToThreadAnsi(wide.data(), wide.size(), &line));
  EXPECT_EQ(log, line);
}

// Phase 2, after the restart: the file lies at ".pelto", nothing at its name.
TEST(NextStart, Check) {
  const std::wstring lpk = kNextStartFolder + L"\\lpk.dll";
  EXPECT_FALSE(Exists(lpk));
  EXPECT_EQ(test::ReadFileBytes(lpk + L".pelto"), kPlanted);
}

}  // namespace
}  // namespace sysfile
