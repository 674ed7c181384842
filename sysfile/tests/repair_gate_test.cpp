// Which build repairs browser files on which system.
#include <gtest/gtest.h>

#include "sysfile/repair_gate.h"

namespace sysfile {
namespace {

using RezIru::BuildArch;

TEST(RepairGate, BuildMatchesTheSystemAndTheLanguageIsKnown) {
  struct Row {
    BuildArch build;
    bool processorX86, on64BitWindows;
    uint16_t language;
    bool supported;
  } rows[] = {
      {BuildArch::kX86, true, false, 2052, true},   // 32-bit XP, Chinese
      {BuildArch::kX86, true, false, 1033, true},   // 32-bit, English
      {BuildArch::kX86, true, true, 2052, false},   // WOW64: the 32-bit files do not fit 64-bit Windows
      {BuildArch::kX86, false, true, 2052, false},
      {BuildArch::kX64, false, true, 2052, true},   // x64 Windows, the ".x64" data
      {BuildArch::kX64, false, true, 1033, true},
      {BuildArch::kX64, true, false, 2052, false},  // cannot run there, and the data would not fit
      {BuildArch::kX64, true, true, 1033, false},
      {BuildArch::kX64, false, false, 2052, false},
      {BuildArch::kX86, true, false, 1041, false},  // Japanese
      {BuildArch::kX64, false, true, 1041, false},
      {BuildArch::kX86, true, false, 0, false},
      {BuildArch::kX64, false, true, 2057, false},  // English (United Kingdom) is not 1033
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BrowserRepairSupported(row.build, row.processorX86, row.on64BitWindows, row.language), row.supported)
        << static_cast<int>(row.build) << " x86=" << row.processorX86 << " 64=" << row.on64BitWindows << " "
        << row.language;
  }
}

}  // namespace
}  // namespace sysfile
