/*
 * Implements the test's side of the engine callback interface and the folder the engine is loaded
 * from. RecordingCallback logs each call and its thread under one mutex, and on completion asks
 * the engine to clean every found plug-in above kMaliciousLevel. EngineFolder copies the two DLLs
 * named by environment variables into a scratch folder, writes the library there, and creates
 * engines through the exported factory. It shuts every engine down before freeing the module.
 */
#include "engine/tests/engine_harness_win.h"

#include <cstdio>

#include "engine/library/library_writer.h"
#include "tests/ui/ui_driver_win.h"

namespace engine_test {

LONG __stdcall RecordingCallback::OnScanBegin() {
  std::lock_guard<std::mutex> g(lock);
  threads.push_back(GetCurrentThreadId());
  events.push_back("begin");
  return 0;
}

// The numbers to clean are gathered under the lock, but CleanPlugins is called after releasing it.
// std::mutex is not recursive, and OnCleanResult takes the same lock, so it would deadlock if
// results arrived from inside that call.
LONG __stdcall RecordingCallback::OnScanState(LONG status) {
  std::vector<LONG> numbers;
  {
    std::lock_guard<std::mutex> g(lock);
    threads.push_back(GetCurrentThreadId());
    events.push_back(status == kScanProgress ? "progress" : status == kScanComplete ? "complete" : "state ?");
    if (status != kScanComplete) return 0;
    for (const FoundPlugin& p : found)
      if (p.level > kMaliciousLevel) numbers.push_back(p.number);
  }
  cleanCall = engine->CleanPlugins(static_cast<LONG>(numbers.size()), numbers.data(), 0);
  return 0;
}

LONG __stdcall RecordingCallback::OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t*) {
  std::lock_guard<std::mutex> g(lock);
  ++scanningCalls;
  return 0;
}

// The info is queried and released before the lock is taken. A failed query still records the
// number, with level 0 and empty strings.
LONG __stdcall RecordingCallback::OnPluginFound(LONG number) {
  PluginInfo* info = nullptr;
  HRESULT hr = engine->GetPluginInfo(number, &info);
  FoundPlugin p;
  p.number = number;
  if (SUCCEEDED(hr) && info) {
    p.level = info->level;
    p.name = info->name ? info->name : L"(null)";
    p.maker = info->maker ? info->maker : L"(null)";
    p.type = info->type ? info->type : L"(null)";
    p.path = info->path ? info->path : L"(null)";
    p.description = info->description ? info->description : L"(null)";
    engine->ReleasePluginInfo(info);
  }
  // Stopping from inside this callback makes the scan wind down right after the first find.
  if (stopAtFirstPlugin) engine->Stop();
  std::lock_guard<std::mutex> g(lock);
  threads.push_back(GetCurrentThreadId());
  events.push_back("found " + std::to_string(number));
  found.push_back(p);
  return 0;
}

LONG __stdcall RecordingCallback::OnCleanResult(LONG number, LONG result) {
  std::lock_guard<std::mutex> g(lock);
  threads.push_back(GetCurrentThreadId());
  char hex[16];
  // The result is written in hex without a prefix, so 255 is recorded as "clean N ff".
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(result));
  events.push_back("clean " + std::to_string(number) + " " + hex);
  results[number] = result;
  return 0;
}

LONG __stdcall RecordingCallback::OnScanFinished(DWORD_PTR) {
  std::lock_guard<std::mutex> g(lock);
  threads.push_back(GetCurrentThreadId());
  events.push_back("finished");
  return 0;
}

// This initializer reads m_scratch, which works because m_scratch is declared before m_path.
EngineFolder::EngineFolder() : m_path(m_scratch.Folder() + L"\\") {
  CreateDirectoryW((m_path + L"data").c_str(), nullptr);
  CopyFileW(ui::WindowsPath(ui::Env("VPLUGENG_DLL")).c_str(), (m_path + L"vplugeng.dll").c_str(), FALSE);
  CopyFileW(ui::WindowsPath(ui::Env("VPLUGEXT_DLL")).c_str(), (m_path + L"vplugext.dll").c_str(), FALSE);
}

EngineFolder::~EngineFolder() { Unload(); }  // before the scratch folder goes with the DLLs in it

void EngineFolder::WriteLibrary(const pluginlib::Library& library) {
  WriteLibraryBytes(pluginlib::WriteLibrary(library));
}

void EngineFolder::WriteLibraryBytes(const std::vector<uint8_t>& bytes) {
  WriteFileBytes(m_path + L"data\\pluginlib.dat", std::vector<BYTE>(bytes.begin(), bytes.end()));
}

void EngineFolder::RemoveCompanion() { DeleteFileW((m_path + L"vplugext.dll").c_str()); }

IPluginEngine* EngineFolder::MakeEngine(int version) {
  if (!m_module) m_module = LoadLibraryW((m_path + L"vplugeng.dll").c_str());
  if (!m_module) return nullptr;
  auto f = reinterpret_cast<EngineFactory>(reinterpret_cast<void*>(GetProcAddress(m_module, "f")));
  if (!f) return nullptr;
  IPluginEngine* engine = f(version);
  // f's error is saved and restored around push_back, whose allocation could change it.
  DWORD err = GetLastError();
  if (engine) m_engines.push_back(engine);
  SetLastError(err);
  return engine;
}

void EngineFolder::Unload() {
  // Engines are shut down before FreeLibrary because their code lives in the module. Nulling
  // m_module lets a later MakeEngine reload it and makes a repeated Unload do nothing.
  for (IPluginEngine* engine : m_engines) engine->Shutdown();
  m_engines.clear();
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
}

pluginlib::String Str(const wchar_t* s) { return pluginlib::String(s); }

}  // namespace engine_test
