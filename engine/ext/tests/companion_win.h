// Test helpers for vplugext.dll: the DLL loaded by its full path, its quarantine listed.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ext/companion_api_win.h"
#include "engine/tests/registry_files_win.h"

namespace exttest {

// A path handed over in the environment: Unix paths of the build tree are reached through Z:.
inline std::wstring PathFromEnvironment(const char* name) {
  // An unset variable gives an empty string rather than a null, so callers always get a usable
  // wstring.
  const char* v = std::getenv(name);
  std::wstring out;
  if (!v) return out;
  // A leading slash marks a Unix absolute path: the Z: prefix and the slash-to-backslash swap
  // below turn /build/x.dll into Z:\build\x.dll.
  if (v[0] == '/') out = L"Z:";
  // Each byte is widened on its own, through unsigned char so bytes above 0x7F do not sign-extend;
  // multi-byte UTF-8 text comes out as one wchar_t per byte and is not decoded.
  for (const char* p = v; *p; ++p) out += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

// Holds the module handle and the exports looked up by name; any export that is not found stays
// null.
struct Companion {
  HMODULE module = nullptr;
  ExtVersionFn version = nullptr;
  ExtQuarantineAndRemoveFn remove = nullptr;
  ExtEnumQuarantineFn enumerate = nullptr;
  ExtRestoreFn restore = nullptr;
  ExtQuarantineFolderFn folder = nullptr;

  // A function-local static, so the DLL is loaded once, on first use, and every test in the
  // process shares the same handles.
  static Companion& Get() {
    static Companion c = Load();
    return c;
  }

private:
  // Returns with all pointers null when the DLL does not load; each FARPROC is cast through void*
  // before it becomes the typed pointer.
  static Companion Load() {
    Companion c;
    c.module = LoadLibraryW(PathFromEnvironment("VPLUGEXT_DLL").c_str());
    if (!c.module) return c;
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

// Registry trees and file bytes, shared with the engine tests.
using namespace engine_test;

inline std::wstring QuarantineFolder() {
  wchar_t buffer[MAX_PATH] = {};
  // After a failed HRESULT the buffer's contents are not used, and the empty string is returned
  // instead.
  return SUCCEEDED(Companion::Get().folder(buffer, MAX_PATH)) ? buffer : L"";
}

// Owns copies of one enumerated entry's strings, so they outlive the callback.
struct ListedEntry {
  std::wstring id, folder, name, dllPath;
  LONG number;
  BOOL restored;
  FILETIME created;
};

// The context is the map that ListEntries passes; entries are keyed by id, so a repeated id keeps
// the last one seen.
inline BOOL __stdcall CollectEntry(const ExtQuarantineEntry* e, void* context) {
  auto& out = *static_cast<std::map<std::wstring, ListedEntry>*>(context);
  out[e->entryId] = {e->entryId, e->folder, e->pluginName, e->dllPath, e->number, e->restored, e->created};
  return TRUE;
}

inline std::map<std::wstring, ListedEntry> ListEntries() {
  std::map<std::wstring, ListedEntry> entries;
  // The HRESULT is not checked: after a failure the map holds whatever was collected before it.
  Companion::Get().enumerate(CollectEntry, &entries);
  return entries;
}

}  // namespace exttest
