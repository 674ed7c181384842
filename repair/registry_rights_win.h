// Access rights on registry keys that malware has locked against the tools that would repair them.
#pragma once

#include <windows.h>
#include <string>

// The security API's object name of a key: "CURRENT_USER\path" and so on for the four roots it knows;
// empty for any other root.
std::wstring RegistryObjectName(HKEY root, const wchar_t* path);

// Replaces the key's DACL by a fresh one, after saving the old security descriptor (as SDDL, with the
// key's name) in the backup folder. Keys of the current user get full control for Everyone; machine-wide keys
// get full control for Administrators and SYSTEM and read access for Everyone; every entry is inherited by
// sub-keys. Returns true when the new DACL was written; sets the last error otherwise. Nothing is changed when
// the old descriptor could not be saved.
BOOL GrantKeyFullAccess(HKEY root, const wchar_t* path);

// Opens a key for a repair. Only when the open is refused with access denied are the key's rights granted
// (GrantKeyFullAccess) and the open tried once more. Returns the last Win32 result.
LONG OpenKeyForRepair(HKEY root, const wchar_t* path, REGSAM access, HKEY* key);
