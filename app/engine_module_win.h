// The loaded engine DLL and the addresses of its exports. One per pass, never freed: the engine object it
// made lives for the rest of the process.
#pragma once

#include <windows.h>

#include <string>

#include "engine/engine_api.h"

class CEngineModule {
public:
  // Loads "vplugeng.dll" from folder (with a trailing backslash). A failed load leaves every field empty and the
  // last error set.
  bool Load(const std::wstring& folder);

  HMODULE module = nullptr;
  EngineFactory f = nullptr;  // the only export called
  FARPROC b = nullptr;
  FARPROC e = nullptr;
  FARPROC g = nullptr;
};
