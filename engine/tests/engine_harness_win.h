// Loads the real engine from a folder of its own (engine, companion, a library written by the test) and
// answers its callbacks the way the program does, recording every call.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "engine/library/library.h"
#include "engine/tests/registry_files_win.h"
#include "tests/win/scratch_folder_win.h"

namespace engine_test {

struct FoundPlugin {
  LONG number = 0;
  DWORD level = 0;
  std::wstring name, maker, type, path, description;
};

// The program's side: lists what is found, cleans everything above level 3 when the scan is complete.
class RecordingCallback : public IEngineCallback {
public:
  LONG __stdcall OnScanBegin() override;
  LONG __stdcall OnScanState(LONG status) override;
  LONG __stdcall OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t* item) override;
  LONG __stdcall OnPluginFound(LONG number) override;
  LONG __stdcall Reserved4(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved5() override { return 0; }
  LONG __stdcall Reserved6() override { return 0; }
  LONG __stdcall Reserved7(DWORD_PTR, DWORD_PTR) override { return 0; }
  LONG __stdcall OnCleanResult(LONG number, LONG result) override;
  LONG __stdcall OnScanFinished(DWORD_PTR) override;
  LONG __stdcall Reserved10(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved11() override { return 0; }

  IPluginEngine* engine = nullptr;
  bool stopAtFirstPlugin = false;
  HRESULT cleanCall = S_OK;

  std::mutex lock;
  std::vector<std::string> events;  // "begin", "progress", "found N", "complete", "clean N R", "finished"
  std::vector<FoundPlugin> found;
  std::map<LONG, LONG> results;
  int scanningCalls = 0;
  std::vector<DWORD> threads;       // the thread of every callback
};

// A folder under %TEMP% holding vplugeng.dll, vplugext.dll and data\pluginlib.dat, removed at the end.
class EngineFolder {
public:
  EngineFolder();
  ~EngineFolder();
  EngineFolder(const EngineFolder&) = delete;
  EngineFolder& operator=(const EngineFolder&) = delete;

  const std::wstring& path() const { return m_path; }  // with a trailing backslash
  void WriteLibrary(const pluginlib::Library& library);
  void WriteLibraryBytes(const std::vector<uint8_t>& bytes);
  void RemoveCompanion();

  // Loads the engine DLL (once) and calls "f"; null with the last error kept.
  IPluginEngine* MakeEngine(int version = kEngineInterfaceVersion);
  HMODULE module() const { return m_module; }
  void Unload();  // Shutdown of every engine made, then FreeLibrary

private:
  test::ScratchFolder m_scratch{L"vplugeng-test-"};
  std::wstring m_path;
  HMODULE m_module = nullptr;
  std::vector<IPluginEngine*> m_engines;
};

pluginlib::String Str(const wchar_t* s);

}  // namespace engine_test
