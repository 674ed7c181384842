// What the report tests share: registry values in a chosen view (the tests put them back with a RegistryGuard),
// scratch folders and files.
#pragma once

#include <windows.h>

#include <string>

#include "net/tests/test_servers_win.h"
#include "repair/tests/registry_guard_win.h"

namespace reports_test {

// The path under HKEY_LOCAL_MACHINE that a key of the given view has when opened without view flags.
inline std::wstring ViewPath(const wchar_t* softwarePath, REGSAM view) {
  std::wstring path = softwarePath;
#if defined(_WIN64)
  if (view == KEY_WOW64_32KEY) path.insert(path.find(L'\\') + 1, L"Wow6432Node\\");
#else
  (void)view;
#endif
  return path;
}

// Sets (or, with type REG_NONE, deletes) a value of HKLM\path in the view; creates the key.
inline bool SetMachineValue(const wchar_t* path, REGSAM view, const wchar_t* name, DWORD type, const void* data,
                            DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LONG err = type == REG_NONE ? RegDeleteValueW(key, name)
                              : RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return err == ERROR_SUCCESS || (type == REG_NONE && err == ERROR_FILE_NOT_FOUND);
}

inline bool SetMachineText(const wchar_t* path, REGSAM view, const wchar_t* name, const std::wstring& text) {
  return SetMachineValue(path, view, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

// Scratch folders and files come from the HTTP tests' helpers.
using RezIru::testing_servers::Environment;
using RezIru::testing_servers::ScratchFolder;
using RezIru::testing_servers::WriteFileBytes;

}  // namespace reports_test
