// The installed updates of the running Windows, read from the registry, and the release's names.
#pragma once

#include "sysfile/inventory.h"
#include "sysfile/system_facts.h"

namespace sysfile {

// Where the installed updates are listed. Both are read in the 64-bit view: in the 32-bit view of a 64-bit
// Windows the 32-bit build would see an empty or foreign list and miss installed updates.
constexpr wchar_t kUpdatesKey[] = L"SOFTWARE\\Microsoft\\Updates";  // 5.x: <product>\<sp>\<update>
constexpr wchar_t kCbsPackagesKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages";  // 6.x

// Fills *inventory anew: the updates (5.x: every third-level key name under kUpdatesKey, lower case; 6.x: every
// package name under kCbsPackagesKey before its first '~', lower case; a key that cannot be opened adds
// nothing), "default", the OS name, language and service pack. False only when facts holds no Windows version.
bool CollectInventory(const SystemFacts& facts, SystemInventory* inventory);

}  // namespace sysfile
