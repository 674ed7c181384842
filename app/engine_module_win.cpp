#include "app/engine_module_win.h"

bool CEngineModule::Load(const std::wstring& folder) {
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // never "\vplugeng.dll" at the root of some drive
    return false;
  }
  HMODULE loaded = LoadLibraryW((folder + L"vplugeng.dll").c_str());
  if (!loaded) return false;
  module = loaded;
  f = reinterpret_cast<EngineFactory>(reinterpret_cast<void*>(GetProcAddress(loaded, "f")));
  DWORD missingF = f ? ERROR_SUCCESS : GetLastError();
  b = GetProcAddress(loaded, "b");
  e = GetProcAddress(loaded, "e");
  g = GetProcAddress(loaded, "g");
  SetLastError(missingF);  // the lookup of "f" is the one that matters
  return true;
}
