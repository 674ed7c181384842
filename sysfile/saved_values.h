// What a repair keeps of registry values before it changes them: a registry script that regedit can import to
// put them back. UTF-16LE with a byte-order mark, "Windows Registry Editor Version 5.00", one key, every value
// with its exact type and bytes ("name"=hex(type):..), a value that did not exist as "name"=- (import deletes
// it). Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sysfile {

struct SavedValue {
  std::wstring name;           // empty: the key's default value
  bool present = false;        // false: the value did not exist
  uint32_t type = 0;           // REG_* as stored
  std::vector<uint8_t> bytes;  // as stored
};

// keyPath names the root in full ("HKEY_LOCAL_MACHINE\\SOFTWARE\\..."). The script's bytes.
std::string SavedValuesScript(const std::wstring& keyPath, const std::vector<SavedValue>& values);

}  // namespace sysfile
