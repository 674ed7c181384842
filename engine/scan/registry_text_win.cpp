#include "engine/scan/registry_text_win.h"

#include <vector>

#include "support/win/result_win.h"

namespace vplug {
namespace {

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

HRESULT ReadRegistryText(HKEY key, const wchar_t* valueName, RegistryText* out) {
  // The value may change between the sizing query and the read: a few tries, then give up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = REG_NONE, length = 0;
    RETURN_IF_REG_FAILED(RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &length));
    if (!IsTextType(type)) return HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH);
    if (length > kMaxRegistryTextLength) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    std::vector<wchar_t> units(length / sizeof(wchar_t) + 1);
    DWORD read = length;
    LONG err = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(units.data()), &read);
    if (err == ERROR_MORE_DATA) continue;
    RETURN_IF_REG_FAILED(err);
    if (!IsTextType(type)) return HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH);
    size_t count = read / sizeof(wchar_t);  // an odd last byte is no unit
    while (count > 0 && units[count - 1] == L'\0') --count;
    out->text.assign(units.data(), count);
    out->type = type;
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
}

}  // namespace vplug
