// The lookup's files under the all-users application data: the cache ("Lib\sfm3kb\") and new temporary files
// ("Temp\sfm3kb_<guid>"). Every folder on the way is made and checked by the program-folder rules, so a link or
// a folder an ordinary user planted is never written through: the open fails instead.
#pragma once

#include <windows.h>

#include <string>

namespace sysfile {

// The full path of a cache file named relative to the cache folder ("fileskb\<md5>", "<name>\<version key>"),
// with the folders above it made or checked. Fails with the program-folder helper's code.
HRESULT OpenCacheFile(const std::wstring& cacheName, std::wstring* path);

// A new empty file "sfm3kb_<32 hex digits of a new GUID>" in the Temp folder; its full path.
HRESULT NewTempFile(std::wstring* path);

// Tests only: the folder that stands for the all-users application data (with its trailing backslash); empty:
// the real one again.
void SetDataFolderForTesting(const std::wstring& folder);

}  // namespace sysfile
