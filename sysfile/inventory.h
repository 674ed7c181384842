// What a file-server answer is matched against: the installed updates and the release's names.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "sysfile/system_facts.h"

namespace sysfile {

struct SystemInventory {
  std::set<std::wstring> updates;  // lower-case update names; always holds "default" once filled
  std::wstring os, language, servicePack;
};

std::wstring OsName(uint32_t major, uint32_t minor);      // "xp" "2003" "vista" "win7", else ""
std::wstring LanguageName(uint16_t uiLanguage);           // "enu" (1033), "chs" (2052), else ""
std::wstring ServicePackName(uint32_t servicePackMajor);  // "sp" + decimal: "sp0", "sp3"

// Sets os, language and service pack from the facts and adds "default" to the updates.
void FillInventoryNames(const SystemFacts& facts, SystemInventory* inventory);

// An update's name from its key under "SOFTWARE\Microsoft\Updates\<product>\<sp>\": the key name, lower case.
std::wstring UpdateNameFromUpdatesKey(const std::wstring& keyName);
// From a servicing package's key name: the text before its first '~', lower case; "" without '~'.
std::wstring UpdateNameFromCbsPackage(const std::wstring& packageName);

// "default", or a non-empty name of lower-case ASCII letters, digits, '_' and '-'.
bool IsUpdateName(const std::wstring& name);
// "gdr", "rtm", "qfe" or "ldr".
bool IsBranchName(const std::wstring& name);

}  // namespace sysfile
