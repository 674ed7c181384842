// Real boot code as Debian installs it, on disks whose data bytes after the code (disk signature and the two
// bytes after it) hold values that decode as the instructions the analysis looks for, and whose gap before the
// first partition holds copies of sector 0, as imaging and partitioning tools leave them. None of it is an
// infection: judged clean, nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "repair/mbr/mbr_virus_killer.h"
#include "repair/tests/disk_image.h"

namespace {

using mbr::Sector;
using mbrtest::DiskImage;
using mbrtest::MemoryBackup;

// The build passes the installed paths; MBR_HOST_ROOT reaches the host's root from the test's side ("Z:" under
// Wine, empty natively).
struct RealCode {
  const char* name;
  const char* package;
  std::string path;
  bool distinct;  // false: a build of another's code with other drive handling
};

const std::vector<RealCode>& RealCodes() {
  static const std::vector<RealCode> codes = {
      {"syslinux mbr.bin", "syslinux-common", MBR_SYSLINUX_DIR "/mbr.bin", true},
      {"syslinux gptmbr.bin", "syslinux-common", MBR_SYSLINUX_DIR "/gptmbr.bin", true},
      {"syslinux altmbr.bin", "syslinux-common", MBR_SYSLINUX_DIR "/altmbr.bin", true},
      {"syslinux mbr_c.bin", "syslinux-common", MBR_SYSLINUX_DIR "/extra/mbr_c.bin", false},
      {"syslinux gptmbr_f.bin", "syslinux-common", MBR_SYSLINUX_DIR "/extra/gptmbr_f.bin", false},
      {"syslinux altmbr_c.bin", "syslinux-common", MBR_SYSLINUX_DIR "/extra/altmbr_c.bin", false},
      {"GRUB boot.img", "grub-pc-bin", MBR_GRUB_BOOT_IMG, true},
      // The mbr package keeps its code inside install-mbr; the build has it write the code into an image.
      {"install-mbr", "mbr (its install-mbr writes this image at build time)", MBR_INSTALL_MBR_IMAGE, true},
  };
  return codes;
}

// The code's bytes as installed: 440 (439 for altmbr, whose byte 439 is the partition it boots), or a whole
// 512-byte sector of which the code is the first 440. Empty, with a failure naming the package, when missing.
std::vector<uint8_t> LoadCode(const RealCode& code) {
  std::ifstream in(std::string(MBR_HOST_ROOT) + code.path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 439 && bytes.size() != 440 && bytes.size() != mbr::kSectorLength) {
    ADD_FAILURE() << code.name << ": " << code.path << " missing or not boot code (" << bytes.size()
                  << " bytes): install the package " << code.package << " (scripts/bootstrap does)";
    return {};
  }
  bytes.resize(mbr::kDiskSignatureOffset, 1);  // altmbr boots partition 1
  return bytes;
}

using DataBytes = std::array<uint8_t, 6>;  // bytes 440..445

void SetData(Sector& s, const DataBytes& data) {
  for (size_t i = 0; i < data.size(); ++i) s[mbr::kDiskSignatureOffset + i] = data[i];
}

// One active NTFS partition at 2048, as partitioning tools lay out a disk today: sectors 1..2047 are the gap.
void SetTable(Sector& s) { mbrtest::SetPartition(s, 0, 0x80, 0x07, 2048, 2000000); }

Sector RealSector(const std::vector<uint8_t>& code, const DataBytes& data) {
  Sector s{};
  std::copy(code.begin(), code.end(), s.begin());
  SetData(s, data);
  SetTable(s);
  s[510] = 0x55, s[511] = 0xAA;
  return s;
}

// The sectors of the gap that the analysis reads (the saved sectors 5 and 61, the loader's sector 8 and the
// stored-copy sectors 38, 58, 59), each holding a copy.
constexpr uint64_t kGapCopies[] = {5, 8, 38, 58, 59, 61};

// An older boot record kept behind a newer one. Debian ships no DOS or Windows boot code, so this is a few
// instructions under the start of DOS's (FA 33 C0 8E), one the analysis takes for a clean original.
Sector OlderRecord() {
  Sector s = mbrtest::MakeSector({0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xCD, 0x18});
  SetTable(s);
  return s;
}

enum class Gap { kIdenticalCopies, kOlderRecord };

DiskImage DiskWith(const Sector& sector0, Gap gap) {
  DiskImage disk(4000000);
  disk[0] = sector0;
  for (uint64_t index : kGapCopies) disk[index] = gap == Gap::kIdenticalCopies ? sector0 : OlderRecord();
  return disk;
}

struct Pattern {
  const char* name;
  std::vector<uint8_t> bytes;
};

// What the analysis treats as suspicious, as it could appear in the data bytes.
const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"rdtsc", {0x0F, 0x31}},
      {"cmp ax, 0xDF", {0x3D, 0xDF, 0x00}},
      {"cmp al, 0xDF", {0x3C, 0xDF}},
      {"cmp cl, 0xDF", {0x80, 0xF9, 0xDF}},
      {"call; cmp al, 0xDF", {0xE8, 0x00, 0x00, 0x3C, 0xDF}},
      {"cmp al, 0xDF; call", {0x3C, 0xDF, 0xE8, 0x00, 0x00}},
      {"call far", {0x9A, 0x00, 0x7C, 0x00, 0x00}},
      {"call [mem]", {0xFF, 0x16, 0x10, 0x00}},
      {"cmp word [3], 'MS'", {0x81, 0x3E, 0x03, 0x00, 0x4D, 0x53}},
      {"cmp word [bx+3], 'NT'", {0x81, 0x7F, 0x03, 0x4E, 0x54}},
  };
  return patterns;
}

// Runs detection, then repair, and checks that neither judges the disk infected nor writes a sector.
void ExpectJudgedClean(DiskImage& disk, const std::string& what) {
  MemoryBackup backup;
  CMBRVirusKiller killer(disk, backup);
  EXPECT_EQ(killer.Run(0), 0) << what;
  EXPECT_EQ(killer.Run(1), 0) << what;
  EXPECT_TRUE(disk.writes.empty()) << what;
  EXPECT_TRUE(backup.saved.empty()) << what;
}

TEST(MbrRealBootCode, DataBytesThatDecodeAsSuspiciousInstructionsAreNoInfection) {
  for (const RealCode& code : RealCodes()) {
    std::vector<uint8_t> bytes = LoadCode(code);
    if (bytes.empty()) continue;
    for (const Pattern& p : Patterns()) {
      // At every place it fits in 440..445, over a zero and over a 0xFF background.
      for (size_t at = 0; at + p.bytes.size() <= 6; ++at) {
        for (uint8_t background : {0x00, 0xFF}) {
          DataBytes data;
          data.fill(background);
          std::copy(p.bytes.begin(), p.bytes.end(), data.begin() + at);
          for (Gap gap : {Gap::kIdenticalCopies, Gap::kOlderRecord}) {
            DiskImage disk = DiskWith(RealSector(bytes, data), gap);
            ExpectJudgedClean(disk, std::string(code.name) + ", " + p.name + " at " +
                                        std::to_string(mbr::kDiskSignatureOffset + at) + " over " +
                                        std::to_string(background) +
                                        (gap == Gap::kOlderRecord ? ", older record" : ", identical copies"));
          }
        }
      }
    }
  }
}

// Many data bytes on each distinct real code, with the older record in the gap: every value of each of the six
// bytes over a background of rdtsc everywhere (whatever instruction the code's last bytes make, one of them
// lines up), and a seeded sample of whole signatures with their two following bytes. (The sample is kept small:
// the decoder costs about a quarter of a millisecond per sector under the sanitizers.)
TEST(MbrRealBootCode, NoDataBytesMakeCleanCodeInfected) {
  std::vector<DataBytes> samples;
  for (size_t at = 0; at < 6; ++at) {
    for (int b = 0; b < 256; ++b) {
      DataBytes data = {0x0F, 0x31, 0x0F, 0x31, 0x0F, 0x31};
      data[at] = static_cast<uint8_t>(b);
      samples.push_back(data);
    }
  }
  std::mt19937 random(440);
  for (int i = 0; i < 4096; ++i) {
    DataBytes data;
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    samples.push_back(data);
  }
  for (const RealCode& code : RealCodes()) {
    if (!code.distinct) continue;
    std::vector<uint8_t> bytes = LoadCode(code);
    if (bytes.empty()) continue;
    DiskImage disk = DiskWith(RealSector(bytes, {}), Gap::kOlderRecord);
    MemoryBackup backup;
    CMBRVirusKiller killer(disk, backup);
    int infected = 0;
    std::string first;
    for (const DataBytes& data : samples) {
      SetData(disk[0], data);
      if (killer.Run(0) && infected++ == 0) {
        for (uint8_t b : data) first += std::to_string(b) + " ";
      }
    }
    EXPECT_EQ(infected, 0) << code.name << " judged infected under " << infected << " of " << samples.size()
                           << " data bytes, the first: " << first;
    EXPECT_TRUE(disk.writes.empty()) << code.name;
  }
}

}  // namespace
