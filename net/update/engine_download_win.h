// Fetches the engine files of this build from the file server into the user's application data, trusting only
// what the folder's signed manifest lists: the manifest and its signature first, then each file checked against
// its entry, and the old set replaced only when every new file passed.
#pragma once

#include <windows.h>

#include <string>

#include "net/update/content_paths.h"
#include "net/update/update_host_win.h"

namespace RezIru {

// The user's application-data folder (CSIDL_APPDATA) with a trailing backslash; empty when unknown.
std::wstring EngineBaseFolder();

// 1 when the engine files of this build were fetched and the local set verifies afterwards, else 0 (the
// failure box shown once, refused files logged; the old set stays whole).
int DownloadEngineFiles(IUpdateHost& host);

// The same into `baseFolder` (with its trailing backslash) for the build `arch`.
int DownloadEngineFilesTo(IUpdateHost& host, const std::wstring& baseFolder, BuildArch arch);

}  // namespace RezIru
