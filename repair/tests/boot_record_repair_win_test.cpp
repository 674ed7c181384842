// The Windows side of the boot-record repair: the backup file, the second-process run and the RunOnce entry.
// Wine's "\\.\PhysicalDrive0" reads no bytes, so the killer runs over disk images here too.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "repair/boot_record_repair.h"
#include "repair/repair_sequence_win.h"
#include "repair/tests/disk_image.h"
#include "repair/tests/registry_guard_win.h"
#include "support/win/backup_folder_win.h"

namespace {

using mbr::Sector;
using mbrtest::DiskImage;
using mbrtest::MakeSector;

const wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// rdtsc in sector 0, the clean copy in sector 58 rotated left by 3.
DiskImage InfectedDisk(Sector& clean) {
  clean = MakeSector({0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xEB, 0xFE});
  mbrtest::SetPartition(clean, 0, 0x80, 0x07, 63, 2000000);
  Sector infected = MakeSector({0xFA, 0x0F, 0x31, 0xEB, 0xFE});
  mbr::CopyPartitionTable(clean, infected);
  DiskImage disk;
  disk[0] = infected;
  disk[58] = mbrtest::RotatedLeft(clean, 3);
  return disk;
}

std::vector<std::wstring> MbrBackups() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((RezIru::BackupFolder() + L"MBR_sector0_from_*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(RezIru::BackupFolder() + found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

void DeleteMbrBackups() {
  for (const std::wstring& f : MbrBackups()) DeleteFileW(f.c_str());
}

TEST(BootRecordRepair, ReplacedSector0IsKeptInANewBackupFile) {
  DeleteMbrBackups();
  Sector clean;
  DiskImage disk = InfectedDisk(clean);
  const Sector infected = disk.Get(0);
  mbr::CBackupFolderBootRecordBackup backup;
  CMBRVirusKiller killer(disk, backup);
  ASSERT_EQ(killer.Run(1), 1);
  EXPECT_EQ(disk.Get(0), clean);

  std::vector<std::wstring> files = MbrBackups();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find(L"MBR_sector0_from_58-"), std::wstring::npos);
  std::ifstream in(std::string(files[0].begin(), files[0].end()), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string(infected.begin(), infected.end()));

  // A second repair (the next logon's) keeps the first backup and adds its own.
  disk[0] = infected;
  ASSERT_EQ(killer.Run(1), 1);
  EXPECT_EQ(MbrBackups().size(), 2u);
  DeleteMbrBackups();
}

TEST(BootRecordRepair, SecondProcessRepairsOnlyAnInfectedDisk) {
  Sector clean;
  DiskImage infected = InfectedDisk(clean);
  DiskImage healthy;
  healthy[0] = clean;
  mbrtest::MemoryBackup backup;
  CMBRVirusKiller onInfected(infected, backup), onHealthy(healthy, backup);

  RunSecondProcessBootRepair(onInfected);
  EXPECT_EQ(infected.opensForWriting, (std::vector<bool>{false, true}));
  EXPECT_EQ(infected.Get(0), clean);

  RunSecondProcessBootRepair(onHealthy);
  EXPECT_EQ(healthy.opensForWriting, std::vector<bool>{false});
  EXPECT_TRUE(healthy.writes.empty());
}

// What steps 8 and 9 of the repair sequence do after the killer repaired the disk.
TEST(BootRecordRepair, RepairedBootRecordRegistersThisProgramForTheNextLogon) {
  test::RegistryGuard guard;
  guard.Track(HKEY_LOCAL_MACHINE, kRunOnce);
  test::DeleteValue(HKEY_LOCAL_MACHINE, kRunOnce, L"vornaKillerTools");
  Sector clean;
  DiskImage disk = InfectedDisk(clean);
  mbrtest::MemoryBackup backup;
  CMBRVirusKiller killer(disk, backup);
  ASSERT_EQ(killer.Run(0), 1);
  ASSERT_EQ(killer.Run(1), 1);
  ASSERT_TRUE(RegisterSecondProcessRun());

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(test::ValueOf(HKEY_LOCAL_MACHINE, kRunOnce, L"vornaKillerTools"),
            std::wstring(L"sz:\"") + self + L"\" second_proc");
}

}  // namespace
