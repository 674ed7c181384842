// Test helpers for vplugext.dll: the DLL loaded by its full path, registry trees read as bytes, files.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ext/companion_api.h"

namespace exttest {

// A path handed over in the environment: Unix paths of the build tree are reached through Z:.
inline std::wstring PathFromEnvironment(const char* name) {
  // An unset variable gives an empty string.
  const char* v = std::getenv(name);
  std::wstring out;
  if (!v) return out;
  // A Unix path such as "/opt/b/x.dll" becomes "Z:\opt\b\x.dll"; a path without a leading slash
  // keeps its own drive.
  if (v[0] == '/') out = L"Z:";
  // Each byte is widened on its own, with no UTF-8 decoding, so only ASCII paths come through
  // unchanged.
  for (const char* p = v; *p; ++p) out += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

// Entry points of the companion DLL, looked up by export name. When module is null the DLL did not
// load, and every function pointer is null too.
struct Companion {
  HMODULE module = nullptr;
  ExtVersionFn version = nullptr;
  ExtQuarantineAndRemoveFn remove = nullptr;
  ExtEnumQuarantineFn enumerate = nullptr;
  ExtRestoreFn restore = nullptr;
  ExtQuarantineFolderFn folder = nullptr;

  static Companion& Get() {
    // A function-local static: the DLL is loaded once per process on first use, and is never
    // freed.
    static Companion c = Load();
    return c;
  }

private:
  static Companion Load() {
    Companion c;
    c.module = LoadLibraryW(PathFromEnvironment("VPLUGEXT_DLL").c_str());
    // On a failed load the function pointers stay null; tests check module before calling through
    // them.
    if (!c.module) return c;
    // The cast goes through void* instead of straight from FARPROC to the function type.
    c.version = reinterpret_cast<ExtVersionFn>(reinterpret_cast<void*>(GetProcAddress(c.module, "ExtVersion")));
    c.remove = reinterpret_cast<ExtQuarantineAndRemoveFn>(
        reinterpret_cast<void*>(GetProcAddress(c.module, "ExtQuarantineAndRemove")));
    c.enumerate = reinterpret_cast<ExtEnumQuarantineFn>(
        reinterpret_cast<void*>(GetProcAddress(c.module, "ExtEnumQuarantine")));
    c.restore = reinterpret_cast<ExtRestoreFn>(reinterpret_cast<void*>(GetProcAddress(c.module, "ExtRestore")));
    c.folder = reinterpret_cast<ExtQuarantineFolderFn>(
        reinterpret_cast<void*>(GetProcAddress(c.module, "ExtQuarantineFolder")));
    return c;
  }
};

// Every key below a root (relative path) with every value: name -> (type, bytes).
using ValueMap = std::map<std::wstring, std::tuple<DWORD, std::vector<BYTE>>>;
using KeyTree = std::map<std::wstring, ValueMap>;

// Fills tree recursively, keying each key by its path below the start ("" for the start key, then
// "A", then "A\B"). tree[relative] adds the key even when it has no values, so empty keys are
// compared too. Any enumeration or open failure ends the read with false.
inline bool ReadTree(HKEY key, const std::wstring& relative, KeyTree& tree) {
  ValueMap& values = tree[relative];
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    BYTE data[8192];
    // A value name over 511 characters or data over 8192 bytes makes RegEnumValueW fail with
    // ERROR_MORE_DATA, which ends the read with false.
    DWORD nameCount = 512, type = 0, length = sizeof data;
    LONG err = RegEnumValueW(key, i, name, &nameCount, nullptr, &type, data, &length);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) return false;
    // nameCount comes back without the terminating NUL. The data is cut to length, so a string
    // value keeps whatever terminator it was stored with.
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
  // A partial read is thrown away, so the caller sees the same empty tree as for a missing key.
  if (!ReadTree(key, L"", tree)) tree.clear();
  RegCloseKey(key);
  return tree;
}

// Creates the key and any missing parents, then sets one value. Failures are not reported; a test
// sees them only through later reads.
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
  // Example: "ab" gives 6 bytes, 61 00 62 00 00 00; with raw it gives the first 4.
  return std::vector<BYTE>(p, p + (text.size() + (raw ? 0 : 1)) * sizeof(wchar_t));
}

// Deletes path (and everything below) in the view, by way of its parent opened in that view.
inline void DeleteTree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  // Example: "Software\X\Dacl" opens "Software\X" in the view and removes "Dacl" with
  // SHDeleteKeyW, subkeys included.
  size_t slash = path.find_last_of(L'\\');
  HKEY parent;
  if (RegOpenKeyExW(root, path.substr(0, slash).c_str(), 0, KEY_ALL_ACCESS | view, &parent) != ERROR_SUCCESS)
    return;
  SHDeleteKeyW(parent, path.substr(slash + 1).c_str());
  RegCloseKey(parent);
}

inline bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
  // CREATE_ALWAYS replaces any existing contents. A share mode of 0 keeps other handles out while
  // the file is written.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // True only when every byte was written.
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(f);
  return ok;
}

// Empty, with exists false, when the file cannot be opened.
inline std::vector<BYTE> ReadFileBytes(const std::wstring& path, bool* exists = nullptr) {
  std::vector<BYTE> bytes;
  // Sharing read, write and delete lets this read a file that another handle holds open.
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

// Checks attributes only, so it is true for folders as well as files.
inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::wstring QuarantineFolder() {
  wchar_t buffer[MAX_PATH] = {};
  // Empty on failure. Callers here append entry ids straight to the result and drop its last
  // character to get the folder's own name, treating it as ending in a backslash.
  return SUCCEEDED(Companion::Get().folder(buffer, MAX_PATH)) ? buffer : L"";
}

// One quarantine entry as the enumeration reports it, copied into owned strings so it outlives the
// callback.
struct ListedEntry {
  std::wstring id, folder, name, dllPath;
  LONG number;
  BOOL restored;
  FILETIME created;
};

inline BOOL __stdcall CollectEntry(const ExtQuarantineEntry* e, void* context) {
  auto& out = *static_cast<std::map<std::wstring, ListedEntry>*>(context);
  // Keyed by entry id, so a repeated id keeps the last report.
  out[e->entryId] = {e->entryId, e->folder, e->pluginName, e->dllPath, e->number, e->restored, e->created};
  return TRUE;
}

inline std::map<std::wstring, ListedEntry> ListEntries() {
  std::map<std::wstring, ListedEntry> entries;
  // The enumeration's HRESULT is not checked; a failure yields whatever was collected before it,
  // possibly nothing.
  Companion::Get().enumerate(CollectEntry, &entries);
  return entries;
}

}  // namespace exttest
