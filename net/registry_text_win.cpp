#include "net/registry_text_win.h"

#include "support/win/handle_win.h"

namespace RezIru {

bool ReadRegistryText(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* value, wchar_t* buffer,
                      DWORD count) {
  if (count == 0) return false;
  buffer[0] = L'\0';
  RegKey key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = count * sizeof(wchar_t);
  if (RegQueryValueExW(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    buffer[0] = L'\0';
    return false;
  }
  // The data need not end in a NUL: terminate after the last whole character, if there is room.
  DWORD chars = size / sizeof(wchar_t);
  if (chars > 0 && buffer[chars - 1] == L'\0') return true;
  if (chars >= count) {
    buffer[0] = L'\0';
    return false;
  }
  buffer[chars] = L'\0';
  return true;
}

}  // namespace RezIru
