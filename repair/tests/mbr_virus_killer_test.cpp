// The boot-record analysis and repair over disk images built from small synthetic boot codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "repair/mbr/mbr_virus_killer.h"
#include "repair/tests/disk_image.h"

namespace {

using mbr::Sector;
using mbrtest::DiskImage;
using mbrtest::MakeSector;
using mbrtest::MemoryBackup;
using mbrtest::PutBytes;
using mbrtest::RotatedLeft;
using mbrtest::SetPartition;

constexpr uint64_t kDiskSectors = 4000000;
constexpr uint32_t kExtendedStart = 2000063;

Sector WithTable(Sector s) {
  SetPartition(s, 0, 0x80, 0x07, 63, 2000000);
  return s;
}
Sector WithExtended(Sector s, uint8_t boot = 0x00) {
  SetPartition(s, 1, boot, 0x0F, kExtendedStart, 50000);
  return s;
}
Sector Unsigned(Sector s) {
  s[510] = s[511] = 0;
  return s;
}
Sector FirstByteZeroed(Sector s) {
  s[0] = 0;
  return s;
}

// Clean boot sectors as a virus keeps them: the first starts FA 33 C0 8E, the second 33 C0 8E D0.
const Sector kCopy = WithTable(MakeSector({0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xEB, 0xFE}));
const Sector kCopy2 = WithTable(MakeSector({0x33, 0xC0, 0x8E, 0xD0, 0xFA, 0xBC, 0x00, 0x7C, 0xEB, 0xFE}));

const std::initializer_list<uint8_t> kCleanCode = {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xF4};
const std::initializer_list<uint8_t> kTimerCode = {0xFA, 0x0F, 0x31, 0xEB, 0xFE};  // cli; rdtsc; jmp $
const std::initializer_list<uint8_t> kOemNameCode = {0x33, 0xC0, 0x8E, 0xD0, 0x81, 0x7F, 0x03, 0x4D,
                                                     0x53, 0x81, 0x7F, 0x03, 0x4E, 0x54, 0xF4};
// A clean start whose code reads the timer: cli; xor ax, ax; mov ss, ax; rdtsc; jmp $
const Sector kCleanStartTimer = WithTable(MakeSector({0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0x0F, 0x31, 0xEB, 0xFE}));
// xor ax, ax; mov ss, ax; call 0x40 ... 0x40: cmp al, 0xDF; ret
Sector A20Code() {
  Sector s = WithTable(MakeSector({0x33, 0xC0, 0x8E, 0xD0, 0xE8, 0x39, 0x00, 0xF4}));
  PutBytes(s, 0x40, {0x3C, 0xDF, 0xC3});
  return s;
}
// Saves the interrupt vector, then reads its saved sector: mov ax, 0x02nn; mov cx, 1; mov dx, 0x80; int 13h.
Sector LoaderCode(uint8_t n) {
  Sector s = WithTable(MakeSector({0xFA, 0x2E, 0x8C, 0x06, 0x00, 0x7C}));
  PutBytes(s, 62, {0x31, 0xDB, 0xB8, n, 0x02, 0xB9, 0x01, 0x00, 0xBA, 0x80, 0x00, 0xCD, 0x13});
  return s;
}

struct DiskCase {
  const char* name;
  DiskImage disk;
  int found;
  uint64_t source;         // the sector the clean copy comes from
  Sector written;          // sector 0 after a repair
  bool readsOnlySector0;
};

DiskImage Disk(const Sector& sector0, std::initializer_list<std::pair<uint64_t, Sector>> others = {}) {
  DiskImage disk(kDiskSectors);
  disk[0] = sector0;
  for (const auto& o : others) disk[o.first] = o.second;
  return disk;
}

std::vector<DiskCase> Cases() {
  const Sector timer = WithTable(MakeSector(kTimerCode));
  Sector copyWithNewTable = kCopy;
  mbr::CopyPartitionTable(WithExtended(timer), copyWithNewTable);
  // Sector 8 of a loader: the timer code with a table of its own, which the copy at 59 matches.
  Sector loader8 = MakeSector(kTimerCode);
  SetPartition(loader8, 0, 0x80, 0x0C, 2048, 3000000);
  Sector copyFor8 = kCopy;
  mbr::CopyPartitionTable(loader8, copyFor8);

  // A copy of sector 0 as a partitioning tool keeps it: the same boot code, another disk signature.
  Sector ownCopy = kCleanStartTimer;
  PutBytes(ownCopy, mbr::kDiskSignatureOffset, {0x12, 0x34, 0x56, 0x78});

  DiskImage unopenable = Disk(timer, {{58, RotatedLeft(kCopy, 3)}});
  unopenable.openFails = true;

  return {
      {"clean boot record", Disk(WithTable(MakeSector(kCleanCode))), 0, 0, {}, true},
      {"rdtsc, copy at 58 rotated left by 3", Disk(timer, {{58, RotatedLeft(kCopy, 3)}}), 1, 58, kCopy, false},
      {"rdtsc, nibble-swapped copy at 38", Disk(timer, {{38, mbrtest::NibbleSwapped(kCopy)}}), 1, 38, kCopy, false},
      {"rdtsc, copy at 59 with its first byte zeroed", Disk(timer, {{59, FirstByteZeroed(kCopy)}}), 1, 59, kCopy,
       false},
      {"rdtsc, rotated copy at 38 wins over 58", Disk(timer, {{38, RotatedLeft(kCopy, 1)}, {58, kCopy2}}), 1, 38,
       kCopy, false},
      {"far jump EA 05 7C 00, copy at 61", Disk(WithTable(MakeSector({0xEA, 0x05, 0x7C, 0x00, 0x00})), {{61, kCopy2}}),
       1, 61, kCopy2, false},
      {"far jump, nothing at 61", Disk(WithTable(MakeSector({0xEA, 0x05, 0x7C, 0x00, 0x00})), {{58, kCopy}}), 0, 0,
       {}, false},
      {"loader reads sector n, copy at n - 1", Disk(LoaderCode(12), {{11, RotatedLeft(kCopy, 5)}}), 1, 11, kCopy,
       false},
      {"loader with n = 0", Disk(LoaderCode(0), {{11, kCopy}}), 0, 0, {}, false},
      {"call and cmp 0xDF, clean copy in sector 8", Disk(A20Code(), {{8, kCopy}}), 1, 8, kCopy, false},
      {"call and cmp 0xDF, sector 8 empty", Disk(A20Code()), 0, 0, {}, false},
      {"call and cmp 0xDF, sector 8 a loader with its own table",
       Disk(A20Code(), {{8, loader8}, {59, RotatedLeft(copyFor8, 2)}}), 1, 59, copyFor8, false},
      {"OEM-name test, copy at 5 with its first byte zeroed", Disk(WithTable(MakeSector(kOemNameCode)),
                                                                   {{5, FirstByteZeroed(kCopy2)}}),
       1, 5, kCopy2, false},
      {"ordinary start without the OEM-name test", Disk(WithTable(MakeSector(kCleanCode)), {{5, kCopy2}}), 0, 0, {},
       true},
      {"tables differ, extended partition signed",
       Disk(WithExtended(timer), {{58, RotatedLeft(kCopy, 3)}, {kExtendedStart, MakeSector({})}}), 1, 58,
       copyWithNewTable, false},
      {"tables differ, extended partition unsigned",
       Disk(WithExtended(timer), {{58, RotatedLeft(kCopy, 3)}, {kExtendedStart, Unsigned(MakeSector({}))}}), 0, 0,
       {}, false},
      {"tables differ, extended partition active",
       Disk(WithExtended(timer, 0x80), {{58, RotatedLeft(kCopy, 3)}, {kExtendedStart, MakeSector({})}}), 0, 0, {},
       false},
      // A candidate without 55 AA is no clean copy and is never written.
      {"copy without the boot signature", Disk(timer, {{58, RotatedLeft(Unsigned(kCopy), 3)}}), 0, 0, {}, false},
      {"sector 0 without the boot signature", Disk(Unsigned(timer), {{58, RotatedLeft(kCopy, 3)}}), 0, 0, {}, true},
      {"disk cannot be opened", unopenable, 0, 0, {}, false},
      // Regressions: a copy of sector 0's own boot code is no original it hid.
      {"rdtsc, copy of sector 0 at 38", Disk(kCleanStartTimer, {{38, ownCopy}}), 0, 0, {}, false},
      {"rdtsc, copy of sector 0 at 38, the original at 58",
       Disk(kCleanStartTimer, {{38, ownCopy}, {58, RotatedLeft(kCopy, 3)}}), 1, 58, kCopy, false},
      {"call and cmp 0xDF, sector 8 a copy of sector 0", Disk(A20Code(), {{8, A20Code()}}), 0, 0, {}, false},
  };
}

TEST(MbrVirusKiller, DetectsFromDiskImagesWithoutWriting) {
  for (DiskCase& c : Cases()) {
    MemoryBackup backup;
    CMBRVirusKiller killer(c.disk, backup);
    EXPECT_EQ(killer.Run(0), c.found) << c.name;
    EXPECT_TRUE(c.disk.writes.empty()) << c.name;
    EXPECT_TRUE(backup.saved.empty()) << c.name;
    EXPECT_EQ(c.disk.opensForWriting, std::vector<bool>{false}) << c.name;
    if (c.readsOnlySector0) {
      EXPECT_EQ(c.disk.reads, (std::vector<uint64_t>{0})) << c.name;
    }
  }
}

TEST(MbrVirusKiller, RepairWritesTheCopysBootCodeWithTheCurrentTableAfterABackup) {
  for (DiskCase& c : Cases()) {
    const Sector before = c.disk.Get(0);
    MemoryBackup backup;
    CMBRVirusKiller killer(c.disk, backup);
    EXPECT_EQ(killer.Run(1), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(c.disk.Get(0), c.written) << c.name;
      ASSERT_EQ(backup.saved.size(), 1u) << c.name;
      EXPECT_EQ(backup.saved[0].first, before) << c.name;
      EXPECT_EQ(backup.saved[0].second, c.source) << c.name;
      EXPECT_EQ(c.disk.writes, (std::vector<uint64_t>{0})) << c.name;
    } else {
      EXPECT_EQ(c.disk.Get(0), before) << c.name;
      EXPECT_TRUE(backup.saved.empty()) << c.name;
      EXPECT_TRUE(c.disk.writes.empty()) << c.name;
    }
  }
}

// The bytes after the boot code (disk signature, two more) are the disk's, not the code's: every case keeps its
// verdict and its repair whatever they hold, also when they decode as the instructions the analysis looks for.
TEST(MbrVirusKiller, VerdictDoesNotDependOnTheDataAfterTheBootCode) {
  const std::array<uint8_t, 6> fills[] = {
      {0x0F, 0x31, 0x0F, 0x31, 0x0F, 0x31},  // rdtsc
      {0xE8, 0x00, 0x00, 0x3C, 0xDF, 0x00},  // call; cmp al, 0xDF
      {0x3D, 0xDF, 0x00, 0xE8, 0x00, 0x00},  // cmp ax, 0xDF; call
      {0x9C, 0x5E, 0x2B, 0x07, 0x5A, 0x5A},  // an ordinary signature of a copy-protected disk
  };
  for (const auto& fill : fills) {
    for (DiskCase& c : Cases()) {
      Sector s0 = c.disk.Get(0);
      std::copy(fill.begin(), fill.end(), s0.begin() + mbr::kDiskSignatureOffset);
      c.disk[0] = s0;
      MemoryBackup backup;
      CMBRVirusKiller killer(c.disk, backup);
      EXPECT_EQ(killer.Run(1), c.found) << c.name << ", data " << int{fill[0]} << " " << int{fill[1]};
      EXPECT_EQ(c.disk.Get(0), c.found ? c.written : s0) << c.name << ", data " << int{fill[0]};
    }
  }
}

TEST(MbrVirusKiller, RepairIsRefusedOrReportedFailedWhenSector0DoesNotHoldTheCopy) {
  const Sector infected = WithTable(MakeSector(kTimerCode));
  enum Fault { kBackupFails, kWriteFails, kWriteLost };
  for (Fault fault : {kBackupFails, kWriteFails, kWriteLost}) {
    DiskImage disk = Disk(infected, {{58, RotatedLeft(kCopy, 3)}});
    MemoryBackup backup;
    backup.fails = fault == kBackupFails;
    disk.writeFails = fault == kWriteFails;
    disk.writesLost = fault == kWriteLost;
    CMBRVirusKiller killer(disk, backup);
    EXPECT_EQ(killer.Run(1), 0) << fault;
    EXPECT_EQ(disk.Get(0), infected) << fault;
    if (fault == kBackupFails) {
      EXPECT_TRUE(disk.writes.empty());
    } else {
      EXPECT_EQ(backup.saved.size(), 1u) << fault;
    }
  }
}

}  // namespace
