// The default copy of a system file for this system's version key, from the file server's signed "def_sys"
// folder of that key by way of the local cache.
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/system_facts.h"

namespace sysfile {

// "/wfile/def_sys/<version key>/" fetched as a signed folder; the file of path's name (ASCII case ignored) must
// be listed there, and both the cache's copy ("<name>\<version key>" below the cache folder) and each download
// are used only when their size and SHA-256 are the listed ones. Results: 0 and *tempPath a new temporary file
// with those bytes; 1 when the folder does not list the file; the manifest's failure (a 404 or 403 on it
// included); a 404 or 403 on the file itself; E_FAIL after three downloads that do not match, or when the
// cache or Temp folder is refused.
HRESULT FetchDefaultCopy(const SystemFacts& facts, uint32_t browserLevel, const std::wstring& path,
                         std::wstring* tempPath);

}  // namespace sysfile
