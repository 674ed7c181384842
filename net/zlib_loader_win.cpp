#include "net/zlib_loader_win.h"

#include <string>
#include <utility>

#include "net/vendor_keys_win.h"
#include "support/win/handle_win.h"
#include "support/win/module_file_name_win.h"
#include "support/win/registry_value_win.h"
#include "support/win/result_win.h"
#include "support/win/section_lock_win.h"

namespace RezIru {

namespace {

// Created by the first caller and kept for the life of the process. Built by hand because InitOnce does not
// exist on XP: every racing thread creates one, the first to publish it wins, the others delete theirs.
CRITICAL_SECTION* volatile g_zlibLock = nullptr;

// Guarded by g_zlibLock. Once loaded whole the library stays for the life of the process (no destructor
// at exit, while other threads may still inflate).
HMODULE g_zlibModule = nullptr;
InflateEntryPoints g_zlibEntryPoints;

CRITICAL_SECTION* ZlibLock() {
  void* volatile* slot = reinterpret_cast<void* volatile*>(&g_zlibLock);
  if (void* lock = InterlockedCompareExchangePointer(slot, nullptr, nullptr)) {
    return static_cast<CRITICAL_SECTION*>(lock);
  }
  auto* fresh = static_cast<CRITICAL_SECTION*>(HeapAlloc(GetProcessHeap(), 0, sizeof(CRITICAL_SECTION)));
  if (!fresh) return nullptr;
  InitializeCriticalSection(fresh);
  if (void* winner = InterlockedCompareExchangePointer(slot, fresh, nullptr)) {
    DeleteCriticalSection(fresh);
    HeapFree(GetProcessHeap(), 0, fresh);
    return static_cast<CRITICAL_SECTION*>(winner);
  }
  return fresh;
}

template <typename Fn>
bool LookUp(HMODULE module, const char* name, Fn* fn) {
  FARPROC proc = GetProcAddress(module, name);
  *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
  return proc != nullptr;
}

}  // namespace

HRESULT LoadZlibLibrary(const wchar_t* path, ModuleHandle* module, InflateEntryPoints* entryPoints) {
  ModuleHandle loaded(LoadLibraryW(path));
  if (!loaded) return LastErrorResult();
  // The compression entry points are not used here, but a library without them is not the one expected.
  FARPROC unused = nullptr;
  InflateEntryPoints found;
  HMODULE m = loaded.get();
  if (!LookUp(m, "compress", &unused) || !LookUp(m, "compress2", &unused) || !LookUp(m, "uncompress", &unused) ||
      !LookUp(m, "inflateInit_", &unused) || !LookUp(m, "inflate", &found.inflateFn) ||
      !LookUp(m, "inflateEnd", &found.inflateEndFn) || !LookUp(m, "inflateInit2_", &found.inflateInit2Fn)) {
    return LastErrorResult();  // the owner frees the library and keeps the last error
  }
  *module = std::move(loaded);
  *entryPoints = found;
  return S_OK;
}

std::wstring VendorZlibFolder() {
  RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVendorAppKey, 0, KEY_QUERY_VALUE | kVendorKeyView, key.put()) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  const RegistryStringRules rules = {static_cast<DWORD>(MAX_PATH * sizeof(wchar_t)), false, false, true};
  std::wstring appPath;
  if (ReadRegistryString(key.get(), L"AppPath", rules, &appPath, nullptr) != ERROR_SUCCESS || appPath.size() < 3) {
    return std::wstring();
  }
  // Only a full path (C:\... or \\server\...): a relative one would name a folder of whatever the
  // current directory happens to be.
  const bool drive = appPath[1] == L':' && appPath[2] == L'\\';
  const bool share = appPath[0] == L'\\' && appPath[1] == L'\\';
  if (!drive && !share) return std::wstring();
  std::wstring folder = appPath;
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

HRESULT LoadZlibFromFolders(const std::wstring& vendorFolder, const std::wstring& ownFolder, ModuleHandle* module,
                            InflateEntryPoints* entryPoints) {
  HRESULT hr = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  if (!vendorFolder.empty()) {
    hr = LoadZlibLibrary((vendorFolder + L"zlib1.dll").c_str(), module, entryPoints);
    if (SUCCEEDED(hr)) return hr;
  }
  if (ownFolder.empty()) return hr;
  return LoadZlibLibrary((ownFolder + L"zlib1.dll").c_str(), module, entryPoints);
}

HRESULT LoadZlib(InflateEntryPoints* entryPoints) {
  CRITICAL_SECTION* lock = ZlibLock();
  if (!lock) return E_OUTOFMEMORY;
  SectionLock guard(lock);
  if (!g_zlibModule) {
    // The failing call's last error says why the program has no folder.
    const std::wstring own = FolderOfPath(ModuleFileName(nullptr));
    const std::wstring vendor = VendorZlibFolder();
    if (own.empty() && vendor.empty()) return LastErrorResult();
    ModuleHandle module;
    RETURN_IF_FAILED(LoadZlibFromFolders(vendor, own, &module, &g_zlibEntryPoints));
    g_zlibModule = module.release();
  }
  if (entryPoints) *entryPoints = g_zlibEntryPoints;
  return S_OK;
}

}  // namespace RezIru
