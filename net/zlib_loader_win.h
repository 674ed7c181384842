// zlib, loaded at run time from "zlib1.dll" in the program's folder: a machine without it still works, only
// compressed answers cannot be read.
#pragma once

#include <windows.h>

#include "net/gunzip.h"
#include "support/win/handle_win.h"

namespace RezIru {

// Loads the library once per process and copies its inflation entry points to *entryPoints (may be null).
// A failed load or look-up leaves nothing loaded and returns the Win32 error; a later call tries again.
// Safe from any thread.
HRESULT LoadZlib(InflateEntryPoints* entryPoints = nullptr);

// Loads the library at path and looks up zlib's entry points. On failure *module is left empty (a library
// loaded without them is freed again) and the Win32 error is returned.
HRESULT LoadZlibLibrary(const wchar_t* path, ModuleHandle* module, InflateEntryPoints* entryPoints);

}  // namespace RezIru
