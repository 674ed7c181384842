// The file-system redirection of 32-bit programs on 64-bit Windows, as text: a 32-bit program that opens
// <Windows>\System32\x.dll gets <Windows>\SysWOW64\x.dll, except in the folders the redirector leaves alone
// (System32\catroot, catroot2, driverstore, drivers\etc, logfiles, spool).
#pragma once

#include "engine/library/library.h"

namespace vplug {

// When path lies in windowsFolder's System32 (letter case ignored, at a component boundary) and outside the
// exempt folders, replaces "System32" by replacement ("SysWOW64") and returns true; otherwise leaves the path.
bool RedirectSystemFolder(pluginlib::String& path, const pluginlib::String& windowsFolder,
                          const pluginlib::String& replacement);

}  // namespace vplug
