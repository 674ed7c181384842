// Registry strings read with a sized query: bounded, a missing terminator accepted, other types refused.
#pragma once

#include <windows.h>

#include <string>

namespace vplug {

constexpr DWORD kMaxRegistryTextLength = 32 * 1024;  // bytes; a server path or CLSID is far shorter

struct RegistryText {
  std::wstring text;  // the stored units without the trailing terminator(s); a NUL inside is kept
  DWORD type = REG_NONE;
};

// REG_SZ or REG_EXPAND_SZ of at most kMaxRegistryTextLength bytes. Failures: the value's absence
// (ERROR_FILE_NOT_FOUND), ERROR_DATATYPE_MISMATCH for another type, ERROR_FILE_TOO_LARGE beyond the bound.
// *out is changed only on success.
HRESULT ReadRegistryText(HKEY key, const wchar_t* valueName, RegistryText* out);

}  // namespace vplug
