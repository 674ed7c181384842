// Folders every subsystem writes into: the all-users application data, and whole folder paths created level by
// level.
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

// The all-users application-data folder with a trailing backslash; empty when it cannot be found (callers then
// write nothing rather than fall back to a relative path).
std::wstring CommonAppDataFolder();

// Creates path and every missing folder above it (an absolute path with backslashes; a trailing one is fine).
bool CreateFolderPath(const std::wstring& path);

}  // namespace RezIru
