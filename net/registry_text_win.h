// A registry string read into a fixed buffer: only REG_SZ or REG_EXPAND_SZ (unexpanded), never past the buffer,
// always terminated.
#pragma once

#include <windows.h>

namespace RezIru {

// Reads value of root\path (opened for reading with the extra view flags, e.g. KEY_WOW64_32KEY) into buffer of
// count characters. False, buffer emptied, when the key or value is missing, the type is not a string or the text
// with its terminating NUL does not fit.
bool ReadRegistryText(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* value, wchar_t* buffer,
                      DWORD count);

}  // namespace RezIru
