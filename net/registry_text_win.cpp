#include "net/registry_text_win.h"

#include <cstring>
#include <string>

#include "support/win/handle_win.h"
#include "support/win/registry_value_win.h"

namespace RezIru {

bool ReadRegistryText(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* value, wchar_t* buffer,
                      DWORD count) {
  if (count == 0) return false;
  buffer[0] = L'\0';
  RegKey key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) return false;
  // Stored data longer than the buffer is refused; the text need not end in a NUL, but must fit with one.
  const RegistryStringRules rules = {count * static_cast<DWORD>(sizeof(wchar_t)), false, false, false};
  std::wstring text;
  if (ReadRegistryString(key.get(), value, rules, &text, nullptr) != ERROR_SUCCESS || text.size() >= count)
    return false;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return true;
}

}  // namespace RezIru
