// The boot configuration files on disk: read through a ".read" copy and written through a ".write" copy moved
// into place in one step, so that the boot driver never sees half a file. The bytes are boot_config.h's.
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/boot_config.h"

namespace sysfile {

constexpr wchar_t kBootCleanConfig[] = L"VlqaFileBootClean.config";
constexpr wchar_t kBootOccupyConfig[] = L"VlqaFileBootOccupy.config";
constexpr wchar_t kBootReplaceConfig[] = L"VlqaFileBootReplace.config";

// "<system folder>\<name>"; empty when the system folder cannot be read.
std::wstring BootConfigPath(const wchar_t* name);

// The system's lower-case conversion (CharLowerBuffW), as the driver compares.
void LowerSystem(std::wstring& text);

// file: the configuration file's full path. 1 (kBootUnchanged) and an empty set when the file is missing or
// shorter than the header; 0 otherwise. A read error fails (the Win32 error); only a missing file starts empty.
HRESULT ReadBootPaths(const std::wstring& file, BootPathSet& paths);
HRESULT ReadBootPathPairs(const std::wstring& file, BootPathPairs& pairs);
// file + ".write" created or truncated, written, flushed, then moved onto file with replace-existing and
// write-through; the old file is never deleted first. A failure deletes ".write" and is returned.
HRESULT WriteBootPaths(const std::wstring& file, const BootPathSet& paths);
HRESULT WriteBootPathPairs(const std::wstring& file, const BootPathPairs& pairs);
// The add rule of boot_config.h on the file: 0 written, 1 (present already, or an empty path) nothing written,
// kBootPathTooLong / kBootListFull, or a read or write failure.
HRESULT AddBootPath(const std::wstring& path, const std::wstring& file);
// Into VlqaFileBootReplace.config (file: its full path).
HRESULT AddBootPathPair(const std::wstring& first, const std::wstring& second, const std::wstring& file);

}  // namespace sysfile
