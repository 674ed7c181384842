// A companion DLL of another interface version, which the engine must refuse to use.
#include <windows.h>

#include "engine/ext/companion_api_win.h"

extern "C" __declspec(dllexport) DWORD __stdcall ExtVersion() { return kCompanionVersion + 1; }
extern "C" __declspec(dllexport) HRESULT __stdcall ExtQuarantineAndRemove(const ExtRemoval*, ExtRemovalResult*) {
  return E_FAIL;
}
extern "C" __declspec(dllexport) HRESULT __stdcall ExtEnumQuarantine(ExtEnumCallback, void*) { return E_FAIL; }
extern "C" __declspec(dllexport) HRESULT __stdcall ExtRestore(const wchar_t*) { return E_FAIL; }
extern "C" __declspec(dllexport) HRESULT __stdcall ExtQuarantineFolder(wchar_t*, DWORD) { return E_FAIL; }
