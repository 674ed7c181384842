// zlib, loaded at run time from "zlib1.dll": first in the vendor product's folder ("AppPath" of the vendor key),
// then in the program's own folder. A machine without it still works, only compressed answers cannot be read.
#pragma once

#include <windows.h>

#include <string>

#include "net/gunzip.h"
#include "support/win/handle_win.h"

namespace RezIru {

// Loads the library once per process and copies its inflation entry points to *entryPoints (may be null).
// A failed load or look-up leaves nothing loaded and returns the Win32 error; a later call tries again.
// Safe from any thread.
HRESULT LoadZlib(InflateEntryPoints* entryPoints = nullptr);

// The vendor product's folder as "AppPath" of HKLM\SOFTWARE\Vlqa (32-bit view) names it, with a trailing
// backslash; empty when the value cannot be read.
std::wstring VendorZlibFolder();

// "zlib1.dll" from vendorFolder, and when it is missing there or does not load (a 32-bit vendor DLL in the x64
// build, a library that is not zlib), from ownFolder; either may be empty (skipped). Folders end in a
// backslash. The last failure when neither loads.
HRESULT LoadZlibFromFolders(const std::wstring& vendorFolder, const std::wstring& ownFolder, ModuleHandle* module,
                            InflateEntryPoints* entryPoints);

// Loads the library at path and looks up zlib's entry points. On failure *module is left empty (a library
// loaded without them is freed again) and the Win32 error is returned.
HRESULT LoadZlibLibrary(const wchar_t* path, ModuleHandle* module, InflateEntryPoints* entryPoints);

}  // namespace RezIru
