// The loaded engine DLL and the addresses of its exports. One per pass, never freed: the engine object it
// made lives for the rest of the process.
#pragma once

#include <windows.h>

#include <string>

#include "engine/engine_api.h"
#include "net/update/engine_set_win.h"

class CEngineModule {
public:
  // Loads "vplugeng.dll" from folder (with a trailing backslash) once the folder's engine set verifies against
  // its signed manifest (data\manifest.txt, data\manifest.sig). The three files stay pinned, so that what was
  // checked is what the engine's factory reads, until ReleaseFiles(). A refused set fails with
  // ERROR_INVALID_IMAGE_HASH and names the file refused in `refusedPath`. A failed load leaves every field
  // empty and the last error set.
  bool Load(const std::wstring& folder, std::wstring& refusedPath);
  // After the factory "f" has returned: the engine has read its companion and library.
  void ReleaseFiles() { m_files.Release(); }

  HMODULE module = nullptr;
  EngineFactory f = nullptr;  // the only export called
  FARPROC b = nullptr;
  FARPROC e = nullptr;
  FARPROC g = nullptr;

private:
  RezIru::LocalEngineSet m_files;
};
