// The files the engine reads beside its own module: the plug-in library ("data\pluginlib.dat"), read whole
// into memory and closed at once (the next online pass overwrites it), and the companion ("vplugext.dll"),
// loaded by full path.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "engine/ext/companion_api_win.h"
#include "engine/library/library.h"
#include "support/win/handle_win.h"

namespace vplug {

// The folder of the module that holds this code, with a trailing backslash; "" when it cannot be found.
std::wstring EngineFolder();

// Reads and validates a library file. On failure *library is untouched and the result carries the Win32
// error: the file's own open/read error, ERROR_FILE_CORRUPT for a truncated, corrupt or malformed file,
// ERROR_UNSUPPORTED_TYPE for another format version, ERROR_NOT_ENOUGH_MEMORY.
HRESULT LoadLibraryFile(const std::wstring& path, pluginlib::Library* library);

// The companion's exports, resolved from a module loaded by full path and of our own version.
class Companion {
public:
  Companion() = default;
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;
  ~Companion();

  // ERROR_MOD_NOT_FOUND (or the loader's error) when missing, ERROR_PROC_NOT_FOUND when an export is
  // missing, ERROR_REVISION_MISMATCH for another version.
  HRESULT Load(const std::wstring& path);
  void Unload();
  bool loaded() const { return static_cast<bool>(m_module); }

  ExtQuarantineAndRemoveFn quarantineAndRemove = nullptr;
  ExtEnumQuarantineFn enumQuarantine = nullptr;
  ExtRestoreFn restore = nullptr;
  ExtQuarantineFolderFn quarantineFolder = nullptr;

private:
  RezIru::ModuleHandle m_module;
};

// Everything "f" needs before it makes an engine: the library and the companion from the engine's folder.
struct EngineFiles {
  std::shared_ptr<const pluginlib::Library> library;
  std::unique_ptr<Companion> companion;
};
HRESULT LoadEngineFiles(EngineFiles* files);

}  // namespace vplug
