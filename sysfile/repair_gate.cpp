/*
 * Allows the browser repair only on a Chinese (2052) or English (1033) UI, with this build's
 * architecture matching the system's bitness.
 */
#include "sysfile/repair_gate.h"

namespace sysfile {

bool BrowserRepairSupported(RezIru::BuildArch build, bool processorX86, bool on64BitWindows, uint16_t uiLanguage) {
  if (uiLanguage != 2052 && uiLanguage != 1033) return false;
  // The i686 build needs a 32-bit system on an x86 processor; the x86-64 build needs the reverse.
  if (build == RezIru::BuildArch::kX86) return processorX86 && !on64BitWindows;
  return !processorX86 && on64BitWindows;
}

}  // namespace sysfile
