#include "app/engine_module_win.h"

namespace {
// ERROR_INVALID_IMAGE_HASH: what Windows itself says of an image whose signature does not hold (the XP-level
// headers lack the name).
constexpr DWORD kInvalidImageHash = 577;
}  // namespace

bool CEngineModule::Load(const std::wstring& folder, std::wstring& refusedPath) {
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // never "\vplugeng.dll" at the root of some drive
    return false;
  }
  // Every refusal reads alike to the user: the files are not the vendor's.
  if (FAILED(RezIru::VerifyLocalEngineSet(folder, RezIru::ThisBuildArch(), m_files, refusedPath))) {
    SetLastError(kInvalidImageHash);
    return false;
  }
  HMODULE loaded = LoadLibraryExW(m_files.EnginePath().c_str(), nullptr, 0);
  if (!loaded) {
    DWORD err = GetLastError();
    m_files.Release();
    SetLastError(err);
    return false;
  }
  module = loaded;
  f = reinterpret_cast<EngineFactory>(reinterpret_cast<void*>(GetProcAddress(loaded, "f")));
  DWORD missingF = f ? ERROR_SUCCESS : GetLastError();
  b = GetProcAddress(loaded, "b");
  e = GetProcAddress(loaded, "e");
  g = GetProcAddress(loaded, "g");
  SetLastError(missingF);  // the lookup of "f" is the one that matters
  return true;
}
