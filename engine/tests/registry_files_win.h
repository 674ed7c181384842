// Test helpers for the engine and its companion: registry key trees read as names, types and bytes (to compare
// what was removed and put back byte for byte), keys written and deleted in a view, files as bytes.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace engine_test {

// Every key below a root (relative path) with every value: name -> (type, bytes).
using ValueMap = std::map<std::wstring, std::tuple<DWORD, std::vector<BYTE>>>;
using KeyTree = std::map<std::wstring, ValueMap>;

inline bool ReadTree(HKEY key, const std::wstring& relative, KeyTree& tree) {
  ValueMap& values = tree[relative];
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    BYTE data[8192];
    DWORD nameCount = 512, type = 0, length = sizeof data;
    LONG err = RegEnumValueW(key, i, name, &nameCount, nullptr, &type, data, &length);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) return false;
    values[std::wstring(name, nameCount)] = {type, std::vector<BYTE>(data, data + length)};
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameCount = 256;
    LONG err = RegEnumKeyExW(key, i, name, &nameCount, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    HKEY sub;
    if (err != ERROR_SUCCESS || RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) return false;
    bool ok = ReadTree(sub, relative.empty() ? name : relative + L"\\" + name, tree);
    RegCloseKey(sub);
    if (!ok) return false;
  }
  return true;
}

// Empty when the key is not there.
inline KeyTree Tree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  KeyTree tree;
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return tree;
  if (!ReadTree(key, L"", tree)) tree.clear();
  RegCloseKey(key);
  return tree;
}

inline void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type,
                     const std::vector<BYTE>& bytes, REGSAM view = 0) {
  HKEY key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
  }
}

// UTF-16LE bytes of a text, with its terminating NUL unless raw.
inline std::vector<BYTE> Bytes(const std::wstring& text, bool raw = false) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(p, p + (text.size() + (raw ? 0 : 1)) * sizeof(wchar_t));
}

// Deletes path (and everything below) in the view, by way of its parent opened in that view.
inline void DeleteTree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  size_t slash = path.find_last_of(L'\\');
  HKEY parent;
  if (RegOpenKeyExW(root, path.substr(0, slash).c_str(), 0, KEY_ALL_ACCESS | view, &parent) != ERROR_SUCCESS)
    return;
  SHDeleteKeyW(parent, path.substr(slash + 1).c_str());
  RegCloseKey(parent);
}

inline bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(f);
  return ok;
}

// Empty, with exists false, when the file cannot be opened.
inline std::vector<BYTE> ReadFileBytes(const std::wstring& path, bool* exists = nullptr) {
  std::vector<BYTE> bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (exists) *exists = f != INVALID_HANDLE_VALUE;
  if (f == INVALID_HANDLE_VALUE) return bytes;
  BYTE buffer[65536];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) bytes.insert(bytes.end(), buffer, buffer + got);
  CloseHandle(f);
  return bytes;
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace engine_test
