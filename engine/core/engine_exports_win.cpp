// The exports of "vplugeng.dll" (undecorated):
//   f: IPluginEngine* __stdcall f(int version)
//        a new engine object for interface version 3, with the library and the companion loaded from the
//        engine's folder; null with the last error set when it cannot be made (see engine/README.md).
//   b: HRESULT __stdcall b(DWORD* formatVersion, DWORD* entryCount)
//        reads "data\pluginlib.dat" afresh and tells its format version and entry count.
//   e: HRESULT __stdcall e(ExtEnumCallback callback, void* context)
//        lists the quarantine (engine/ext/companion_api_win.h).
//   g: HRESULT __stdcall g(const wchar_t* entryId)
//        restores one quarantine entry: the DLL and its registrations put back, a pending deletion cancelled.
#include <windows.h>

#include <new>

#include "engine/core/engine_files_win.h"
#include "engine/core/plugin_engine_win.h"
#include "engine/engine_api.h"
#include "engine/ext/companion_api_win.h"
#include "support/win/result_win.h"

namespace {

// "e" and "g" load the companion for the call and let it go afterwards, so that nothing stays loaded when the
// caller unloads the engine.
HRESULT LoadCompanion(vplug::Companion* companion) {
  return companion->Load(vplug::EngineFolder() + L"vplugext.dll");
}

DWORD Win32Code(HRESULT hr) {
  return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
}

}  // namespace

extern "C" __declspec(dllexport) IPluginEngine* __stdcall f(int version) {
  if (version != kEngineInterfaceVersion) {
    SetLastError(ERROR_REVISION_MISMATCH);
    return nullptr;
  }
  vplug::EngineFiles files;
  HRESULT hr = vplug::LoadEngineFiles(&files);
  if (FAILED(hr)) {
    SetLastError(Win32Code(hr));
    return nullptr;
  }
  vplug::PluginEngine* engine = new (std::nothrow) vplug::PluginEngine(std::move(files));
  if (!engine) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return engine;
}

extern "C" __declspec(dllexport) HRESULT __stdcall b(DWORD* formatVersion, DWORD* entryCount) {
  if (!formatVersion || !entryCount) return E_POINTER;
  pluginlib::Library library;
  HRESULT hr = vplug::LoadLibraryFile(vplug::EngineFolder() + L"data\\pluginlib.dat", &library);
  if (FAILED(hr)) return hr;
  *formatVersion = pluginlib::kFormatVersion;
  *entryCount = static_cast<DWORD>(library.entries.size());
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall e(ExtEnumCallback callback, void* context) {
  if (!callback) return E_POINTER;
  vplug::Companion companion;
  RETURN_IF_FAILED(LoadCompanion(&companion));
  return companion.enumQuarantine(callback, context);
}

extern "C" __declspec(dllexport) HRESULT __stdcall g(const wchar_t* entryId) {
  if (!entryId) return E_POINTER;
  vplug::Companion companion;
  RETURN_IF_FAILED(LoadCompanion(&companion));
  return companion.restore(entryId);
}
