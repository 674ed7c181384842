// A whole registry key tree read into memory (names, types and raw bytes), for tests that compare what was
// removed and put back byte for byte.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace engine_test {

// One registry value as stored: its type and raw data. Equality needs both to match, so a REG_SZ
// and a REG_EXPAND_SZ with the same bytes differ.
struct RegValue {
  DWORD type = 0;
  std::vector<BYTE> bytes;
  bool operator==(const RegValue& o) const { return type == o.type && bytes == o.bytes; }
};

// "subkey\path" (relative to the root, "" for the root) -> value name -> value.
using RegTree = std::map<std::wstring, std::map<std::wstring, RegValue>>;

// Reads the key at path in the given view, and every key below it, into *tree under rel. Each
// key's handle is closed before its subkeys are read, and each subkey is reopened from root by its
// full path. Returns false when any key cannot be opened; *tree then keeps what was read before.
inline bool ReadTree(HKEY root, const std::wstring& path, REGSAM view, RegTree* tree, const std::wstring& rel = L"") {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  auto& values = (*tree)[rel];
  wchar_t name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD nameCount = 16384, type = 0, length = 0;
    // A call with no data buffer only reports the value's size. Enumeration ends at the first call
    // that does not return success.
    if (RegEnumValueW(key, i, name, &nameCount, nullptr, &type, nullptr, &length) != ERROR_SUCCESS) break;
    RegValue v;
    v.type = type;
    v.bytes.resize(length);
    DWORD got = length;
    // got comes back as the size actually read, and the second resize keeps only that. An empty
    // value passes no buffer.
    RegQueryValueExW(key, name, nullptr, nullptr, v.bytes.empty() ? nullptr : v.bytes.data(), &got);
    v.bytes.resize(got);
    values[name] = v;
  }
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameCount = 256;
    if (RegEnumKeyExW(key, i, name, &nameCount, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, nameCount);
  }
  RegCloseKey(key);
  for (const std::wstring& sub : subkeys)
    if (!ReadTree(root, path + L"\\" + sub, view, tree, rel.empty() ? sub : rel + L"\\" + sub)) return false;
  return true;
}

inline bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Stores value with its terminating NUL, so "ab" is written as (2 + 1) * 2 = 6 bytes.
inline void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value,
                      DWORD type = REG_SZ, REGSAM view = 0) {
  HKEY key = nullptr;
  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

inline void SetBinary(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type,
                      const std::vector<BYTE>& bytes, REGSAM view = 0) {
  HKEY key = nullptr;
  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

// Deletes a key tree (test clean-up; the views of 64-bit Windows through RegDeleteKeyExW where it exists).
inline void DeleteTree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  wchar_t name[256];
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD n = 256;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, n);
  }
  RegCloseKey(key);
  // Children go first, since a key cannot be deleted while it has subkeys. Their names are
  // collected and the handle closed before recursing.
  for (const std::wstring& sub : subkeys) DeleteTree(root, path + L"\\" + sub, view);
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  // RegDeleteKeyExW takes the view, so the deletion reaches the view the key was opened in.
  // Without it, RegDeleteKeyW deletes with no view flag.
  auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
  if (deleteKeyEx) deleteKeyEx(root, path.c_str(), view, 0);
  else RegDeleteKeyW(root, path.c_str());
}

}  // namespace engine_test
