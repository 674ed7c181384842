// The instruction patterns, on synthetic 16-bit code that every decoder reads the same way.
#include <gtest/gtest.h>

#include "repair/mbr/boot_code_scan.h"
#include "repair/tests/disk_image.h"

namespace {

using mbrtest::MakeSector;
using mbrtest::PutBytes;

struct ScanCase {
  const char* name;
  mbr::Sector sector;
  bool oemNameTest, timerRead, a20Compare;
};

mbr::Sector At(size_t offset, std::initializer_list<uint8_t> bytes, std::initializer_list<uint8_t> start = {}) {
  mbr::Sector s = MakeSector(start);
  PutBytes(s, offset, bytes);
  return s;
}

std::vector<ScanCase> Cases() {
  // cmp word [3], 0x534D; cmp word [bx+3], 0x544E
  std::vector<ScanCase> cases = {
      {"both OEM-name compares", MakeSector({0x81, 0x3E, 0x03, 0x00, 0x4D, 0x53, 0x81, 0x7F, 0x03, 0x4E, 0x54}),
       true, false, false},
      {"one OEM-name compare only", MakeSector({0x81, 0x3E, 0x03, 0x00, 0x4D, 0x53}), false, false, false},
      {"OEM-name value at displacement 4", MakeSector({0x81, 0x7F, 0x04, 0x4D, 0x53, 0x81, 0x7F, 0x04, 0x4E, 0x54}),
       false, false, false},
      {"rdtsc late in the boot code", At(300, {0x0F, 0x31}), false, true, false},
      {"rdtsc in the last two bytes of the boot code", At(438, {0x0F, 0x31}), false, true, false},
      // Its second byte is the first of the disk signature: the decoder never reads past the boot code.
      {"rdtsc across the end of the boot code", At(439, {0x0F, 0x31}), false, false, false},
      // Regressions: the disk signature and the two bytes after it are data, whatever they decode as; a clean
      // disk whose signature began 0F 31 was judged infected.
      {"rdtsc in the disk signature", At(440, {0x0F, 0x31}), false, false, false},
      {"rdtsc in the two bytes after the disk signature", At(444, {0x0F, 0x31}), false, false, false},
      {"call and cmp al, 0xDF in the disk signature", At(440, {0xE8, 0x00, 0x00, 0x3C, 0xDF}), false, false, false},
      // call 440 (into the disk signature, which holds cmp al, 0xDF): the call counts, the data is not decoded.
      {"call into the disk signature", At(440, {0x3C, 0xDF}, {0xE8, 0xB5, 0x01}), false, false, false},
      // Code that compares and then calls into the data area is judged by the call, as before.
      {"cmp al, 0xDF, then a call into the disk signature", MakeSector({0x3C, 0xDF, 0xE8, 0xB3, 0x01}), false,
       false, true},
      // call 0x40; ...; at 0x40: cmp al, 0xDF; ret
      {"call and cmp al, 0xDF", At(0x40, {0x3C, 0xDF, 0xC3}, {0xE8, 0x3D, 0x00}), false, false, true},
      {"cmp ax, 0xDF before a call", MakeSector({0x3D, 0xDF, 0x00, 0xE8, 0x00, 0x00}), false, false, true},
      {"cmp al, 0xDF without a call", MakeSector({0x3C, 0xDF}), false, false, false},
      // 83 F8 DF compares ax with the sign-extended byte, 0xFFDF.
      {"sign-extended 0xDF is not 0xDF", MakeSector({0xE8, 0x00, 0x00, 0x83, 0xF8, 0xDF}), false, false, false},
      {"cmp with memory, not a register", MakeSector({0xE8, 0x00, 0x00, 0x80, 0x3E, 0x10, 0x00, 0xDF}), false, false,
       false},
      // Linearly, B8 at 0x40 swallows 3C DF as its immediate; only the followed call decodes the compare at 0x41.
      {"compare reached only through the call", At(0x40, {0xB8, 0x3C, 0xDF, 0xC3}, {0xE8, 0x3E, 0x00, 0xF4}), false,
       false, true},
      {"far call counts as a call", MakeSector({0x9A, 0x00, 0x7C, 0x00, 0x00, 0x3C, 0xDF}), false, false, true},
      {"indirect call counts as a call", MakeSector({0xFF, 0x16, 0x10, 0x00, 0x3C, 0xDF}), false, false, true},
      // Regressions: a call to itself, and calls whose targets leave the boot code, end the scan.
      {"call to itself ends the scan", MakeSector({0xE8, 0xFD, 0xFF, 0x3C, 0xDF}), false, false, false},
      {"call past the boot code ends the scan", MakeSector({0xE8, 0x00, 0x10, 0x3C, 0xDF}), false, false, false},
      {"call before the sector ends the scan", At(4, {0xE8, 0xF0, 0xFF, 0x3C, 0xDF}), false, false, false},
  };
  return cases;
}

TEST(BootCodeScan, FindsEachPatternOnlyInItsOwnShape) {
  mbr::BootCodeScanner scanner;
  ASSERT_TRUE(scanner.ok());
  for (const ScanCase& c : Cases()) {
    mbr::BootCodeFindings found = scanner.Scan(c.sector);
    EXPECT_EQ(found.oemNameTest, c.oemNameTest) << c.name;
    EXPECT_EQ(found.timerRead, c.timerRead) << c.name;
    EXPECT_EQ(found.a20Compare, c.a20Compare) << c.name;
  }
}

}  // namespace
