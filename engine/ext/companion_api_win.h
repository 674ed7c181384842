// The binary interface between the engine ("vplugeng.dll") and its companion ("vplugext.dll"), which holds
// the quarantine and the removal primitives. Plain C types only; both DLLs come from one source tree, and the
// engine refuses a companion whose ExtVersion differs from kCompanionVersion.
//
// Exports of vplugext.dll (undecorated):
//   DWORD   __stdcall ExtVersion()
//   HRESULT __stdcall ExtQuarantineAndRemove(const ExtRemoval* removal, ExtRemovalResult* result)
//   HRESULT __stdcall ExtEnumQuarantine(ExtEnumCallback callback, void* context)
//   HRESULT __stdcall ExtRestore(const wchar_t* entryId)
//   HRESULT __stdcall ExtQuarantineFolder(wchar_t* buffer, DWORD count)
#pragma once

#include <windows.h>

constexpr DWORD kCompanionVersion = 2;

// A registry item as in engine/scan/registration_win.h: hive 1 HKLM, 2 HKCU; view 0 native, 1 64-bit, 2 32-bit.
struct ExtRegistryItem {
  DWORD hive;
  DWORD view;
  const wchar_t* keyPath;    // below the hive's root
  const wchar_t* valueName;  // used when !wholeKey; "" is the default value
  BOOL wholeKey;             // the key and everything below it
};

struct ExtRemoval {
  DWORD size;                  // sizeof(ExtRemoval); anything else is refused (E_INVALIDARG)
  LONG number;                 // the plug-in number, kept in the manifest
  const wchar_t* pluginName;   // kept in the manifest; may be null
  const wchar_t* dllPath;      // absolute; may be null or "" (nothing on disk to remove)
  BOOL deleteDll;              // FALSE when a registration that is not being removed still uses the DLL
  const ExtRegistryItem* items;  // saved, then deleted, in this order
  DWORD itemCount;
  DWORD dllView;               // the view of the registration that names the DLL (0, 1, 2 as for items): in
                               // view 1 a 32-bit companion on 64-bit Windows reaches System32 unredirected
};

struct ExtRemovalResult {
  LONG result;          // 0 removed; 0x8000000A the DLL is deleted at the next start; 0x8000000D not removed
  DWORD win32Error;     // the first failure's error, 0 when none
  wchar_t entryId[64];  // the quarantine entry written, "" when none was
};

struct ExtQuarantineEntry {
  const wchar_t* entryId;
  const wchar_t* folder;      // the entry's folder, with a trailing backslash
  LONG number;
  const wchar_t* pluginName;
  const wchar_t* dllPath;     // where the DLL lay
  FILETIME created;           // UTC
  BOOL restored;
};
// Return FALSE to end the enumeration.
using ExtEnumCallback = BOOL(__stdcall*)(const ExtQuarantineEntry* entry, void* context);

using ExtVersionFn = DWORD(__stdcall*)();
using ExtQuarantineAndRemoveFn = HRESULT(__stdcall*)(const ExtRemoval*, ExtRemovalResult*);
using ExtEnumQuarantineFn = HRESULT(__stdcall*)(ExtEnumCallback, void*);
using ExtRestoreFn = HRESULT(__stdcall*)(const wchar_t*);
using ExtQuarantineFolderFn = HRESULT(__stdcall*)(wchar_t*, DWORD);
