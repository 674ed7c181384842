// The offline kit: a folder "tessaro" on the desktop holding the program (as tessaro.scr, and as version.dat,
// the offline marker) and a copy of the engine set that verifies where it lies. Built only from a local set that
// verifies now; a kit that cannot be built whole leaves the old kit as it was.
#pragma once

#include <windows.h>

#include <string>

#include "net/update/content_paths.h"
#include "net/update/update_host_win.h"

namespace RezIru {

struct OfflineKitFolders {
  std::wstring engineBase;   // where the engine set is fetched to, with a trailing backslash
  std::wstring desktop;      // the kit goes to desktop + "\tessaro" (no trailing backslash)
  std::wstring programFile;  // the running program
};

// The user's folders and the running program.
OfflineKitFolders UserOfflineKitFolders();

// Command 1037: boxes, kit folders, DownloadEngineFiles, then the kit from the verified set.
void BuildOfflineKit(IUpdateHost& host);

// The same with the given folders and build.
void BuildOfflineKitIn(IUpdateHost& host, const OfflineKitFolders& folders, BuildArch arch);

}  // namespace RezIru
