// Which systems the browser file repair works on. Portable: no Windows header.
//
// The file server's answers are per build: the i686 build asks for the 32-bit files, the x86-64 build for the
// ".x64" ones. So the i686 build repairs only 32-bit Windows on an x86 processor (under WOW64 it would put 32-bit
// files into the 64-bit system folder's place), and the x86-64 build only 64-bit Windows. Only Chinese (2052) and
// English (1033) systems have entries on the server.
#pragma once

#include <cstdint>

#include "net/update/content_paths.h"

namespace sysfile {

// build: this build; processorX86: the architecture reported to the process is x86; on64BitWindows: the
// system is 64-bit (the i686 build's WOW64 flag); uiLanguage: the system default UI language.
bool BrowserRepairSupported(RezIru::BuildArch build, bool processorX86, bool on64BitWindows, uint16_t uiLanguage);

}  // namespace sysfile
