// What the scanner reports: one registration that makes a browser load a plug-in, with the registry items
// that hold it and the DLL it names. The engine groups findings into plug-ins; the companion removes and
// restores the registry items.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/digest/md5_digest.h"

namespace vplug {

enum class Hive : uint32_t { kMachine = 1, kUser = 2 };  // HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER

// The registry view an item lives in. On 32-bit Windows there is one view (kNative); on 64-bit Windows every
// item names its view, k64 (KEY_WOW64_64KEY) or k32 (KEY_WOW64_32KEY, whose system folder is SysWOW64).
enum class View : uint32_t { kNative = 0, k64 = 1, k32 = 2 };

// The access flag that opens a key in a view.
inline REGSAM ViewFlag(View view) {
  return view == View::k64 ? KEY_WOW64_64KEY : view == View::k32 ? KEY_WOW64_32KEY : 0;
}

// Where a plug-in registered itself.
enum class Place : uint32_t {
  kBrowserHelper = 1,  // ...\Explorer\Browser Helper Objects\{clsid} (a key)
  kToolbar,            // ...\Internet Explorer\Toolbar (a value named by the CLSID), also its WebBrowser,
                       // ShellBrowser and Explorer subkeys in HKCU
  kExtension,          // ...\Internet Explorer\Extensions\{id} (a key naming ClsidExtension or Exec)
  kUrlSearchHook,      // ...\Internet Explorer\URLSearchHooks (a value named by the CLSID)
  kShellExecuteHook,   // ...\Explorer\ShellExecuteHooks (a value named by the CLSID)
  kActiveX,            // ...\Code Store Database\Distribution Units\{clsid} (a key)
};

// One registry key (with everything below it) or one value of a key.
struct RegistryItem {
  Hive hive = Hive::kMachine;
  View view = View::kNative;
  std::wstring keyPath;    // below the hive's root, no leading backslash
  std::wstring valueName;  // the value's name when !wholeKey ("" is the default value)
  bool wholeKey = true;
};

struct Finding {
  Place place = Place::kBrowserHelper;
  View view = View::kNative;             // the view the registration was found in
  bool hasClsid = false;
  GUID clsid = {};
  std::wstring clsidText;                // "{...}" as registered, or "" without a CLSID
  RegistryItem hook;                     // the registration itself (BHO key, toolbar value, ...)
  // The class registration that named the DLL: HKCU\Software\Classes\CLSID\{x} when the user overrides the
  // class, else HKLM\Software\Classes\CLSID\{x}; in the finding's view. Empty keyPath: none (an Exec
  // extension, or a CLSID with no class registration).
  RegistryItem classKey;
  std::wstring registeredPath;           // the server path as registered (InprocServer32 or Exec), raw
  std::wstring dllPath;                  // expanded, unquoted, without arguments, absolute; "" when none
  bool isRegularFile = false;            // dllPath names a regular file on disk (not a device, pipe, folder)
  bool hasMd5 = false;
  RezIru::Md5Digest md5 = {};            // of the regular file, read as data
  // From the DLL's version resource, read as data; "" when absent.
  std::wstring versionCompany;
  std::wstring versionDescription;
  std::wstring versionProduct;
};

// What the scanner reports to, on the scanning thread.
class ScanSink {
public:
  virtual bool StopRequested() = 0;                        // checked between items; true ends the scan
  virtual void OnScanning(const std::wstring& item) = 0;   // the key or file being looked at, for progress
  virtual void OnFinding(const Finding& finding) = 0;
protected:
  ~ScanSink() = default;
};

// Scans every place above in HKLM and HKCU, in both views on 64-bit Windows. Never loads a DLL to run, and
// hashes only regular files. S_OK when the scan ran to its end, S_FALSE when it was stopped, E_OUTOFMEMORY
// when memory ran out (nothing throws out of it). Implemented in scan_plugins_win.cpp; engine/README.md
// ("Scanning") gives the places, the path rules and the view handling.
HRESULT ScanPlugins(ScanSink& sink);

}  // namespace vplug
