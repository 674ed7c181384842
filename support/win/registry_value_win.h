// Registry values read whole, whatever their length: one sized read that copes with the value changing between
// calls, and the string readers as rules over it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace RezIru {

// Reads the value name of key (null or empty: the default value) into *bytes, resized to the stored length.
// Returns the Win32 result: ERROR_SUCCESS; the registry's own failure (ERROR_FILE_NOT_FOUND for a missing value);
// ERROR_FILE_TOO_LARGE when the value is longer than maxBytes; ERROR_MORE_DATA when it kept growing past each
// read; ERROR_NOT_ENOUGH_MEMORY. *type is the value's type whenever the registry gave one, including for a value
// that is too large, REG_NONE otherwise. *bytes is emptied on failure.
LONG QueryRegistryValue(HKEY key, const wchar_t* name, DWORD maxBytes, DWORD* type, std::vector<BYTE>* bytes);

// What a string reader accepts beyond the type, which is always REG_SZ or REG_EXPAND_SZ (read unexpanded).
struct RegistryStringRules {
  DWORD maxBytes;           // stored length, terminators included
  bool evenSizeRequired;    // otherwise an odd last byte is dropped
  bool terminatorRequired;  // otherwise the text ends at the stored length
  bool endsAtFirstNul;      // otherwise a NUL inside is kept and only the trailing ones are dropped
};

// A string value under rules. Failures: those of QueryRegistryValue, ERROR_DATATYPE_MISMATCH for another type
// (also when that value is too large), ERROR_INVALID_DATA for an odd size or a missing terminator that the rules
// refuse. *text and *type are changed only on success; type may be null.
LONG ReadRegistryString(HKEY key, const wchar_t* name, const RegistryStringRules& rules, std::wstring* text,
                        DWORD* type);

}  // namespace RezIru
