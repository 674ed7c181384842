// Registry values kept in the backup tree before a repair changes them: a registry script (saved_values.h) that
// puts them back as they were, with a journal line naming the value or key.
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/system_file_backup_win.h"

namespace sysfile {

// One value of rootName\path ("HKEY_LOCAL_MACHINE"), read in the given view (0 or KEY_WOW64_64KEY): its name,
// type and bytes, or that it does not exist. Copy "<name>.reg" below the key's levels, journal origin
// "<rootName>\<path>\<name>". Fails, having saved nothing, when the key or value cannot be read (a missing value
// is saved as missing).
HRESULT SaveRegistryValue(HKEY root, const wchar_t* rootName, const std::wstring& path, REGSAM view,
                          const std::wstring& name, const BackupSeams& seams, std::wstring* backupPath = nullptr);

// Every value of rootName\path (none when the key does not exist). Copy "<last level>.reg" beside the key's
// levels, journal origin "<rootName>\<path>".
HRESULT SaveRegistryKey(HKEY root, const wchar_t* rootName, const std::wstring& path, const BackupSeams& seams,
                        std::wstring* backupPath = nullptr);

}  // namespace sysfile
