// The facts of the running Windows that choose its clean system files, read from the APIs, and the
// browser level that completes the version key.
#pragma once

#include <windows.h>

#include <cstdint>

#include "sysfile/system_facts.h"

namespace sysfile {

// Fills *facts from the extended version record, the system default UI language, the processor architecture
// reported to this process, whether the system is 64-bit, and the Windows and system folders (without a
// trailing backslash). Fails, leaving *facts as it was, when the version or a folder cannot be read.
HRESULT ReadSystemFacts(SystemFacts* facts);

// The installed browser's level for the version key:
// 5.1 / 5.2: "IE8" below "SOFTWARE\Microsoft\Updates\Windows XP\SP0" (5.2: "...\Windows Server 2003\SP0") gives
//   800, else "IE7" 700, else (also without the key) 600. The Updates tree is read in the 64-bit view: a 32-bit
//   process on 64-bit Windows would otherwise look at the 32-bit view, where the installed updates are not.
// 6.0: the leading integer of "Version" under "SOFTWARE\Microsoft\Internet Explorer" times 100; 700 when the
//   key or value is missing or the value has no leading integer from 1 to 99.
// 6.1: 800. Anything else: 0.
uint32_t ReadBrowserLevel(const SystemFacts& facts);

}  // namespace sysfile
