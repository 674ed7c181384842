// The engine object that "f" hands out: one pass at a time on a thread of its own (a single-threaded COM
// apartment), calling the program back in the order the interface contract gives.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/clean_plan_win.h"
#include "engine/core/engine_files_win.h"
#include "engine/core/plugin_table_win.h"
#include "engine/engine_api.h"
#include "support/win/handle_win.h"

namespace vplug {

struct InfoBlock;

class PluginEngine final : public IPluginEngine {
public:
  explicit PluginEngine(EngineFiles files);
  PluginEngine(const PluginEngine&) = delete;
  PluginEngine& operator=(const PluginEngine&) = delete;
  ~PluginEngine();  // never called by the program, which keeps every engine for the life of the process

  HRESULT __stdcall SetCallback(IEngineCallback* callback, DWORD_PTR reserved) override;
  HRESULT __stdcall Shutdown() override;
  HRESULT __stdcall GetLibraryInfo(DWORD* formatVersion, DWORD* entryCount) override;
  HRESULT __stdcall Start(DWORD_PTR reserved) override;
  HRESULT __stdcall WaitForFinish(DWORD milliseconds) override;
  HRESULT __stdcall Stop() override;
  HRESULT __stdcall GetRegistrationCount(LONG number, DWORD* count) override;
  HRESULT __stdcall GetQuarantineEntry(LONG number, wchar_t* buffer, DWORD count) override;
  HRESULT __stdcall Reserved8() override;
  HRESULT __stdcall GetPluginInfo(LONG number, PluginInfo** info) override;
  HRESULT __stdcall ReleasePluginInfo(PluginInfo* info) override;
  HRESULT __stdcall CleanPlugins(LONG count, const LONG* numbers, DWORD_PTR reserved) override;

private:
  class Sink;
  static unsigned __stdcall ThreadMain(void* self);
  void RunPass();
  void RunCleanUp(IEngineCallback* callback);
  LONG CleanOne(LONG number, const std::set<LONG>& cleaning, MachineClasses& classes);
  bool Stopped() const { return InterlockedCompareExchange(&m_stop, 0, 0) != 0; }

  EngineFiles m_files;
  CRITICAL_SECTION m_lock;  // guards everything below; never held across a callback
  IEngineCallback* m_callback = nullptr;
  RezIru::KernelHandle m_thread;
  RezIru::KernelHandle m_finished;  // manual reset: set when no pass runs
  DWORD m_threadId = 0;
  bool m_shutDown = false;
  bool m_cleanOpen = false;     // CleanPlugins is taken only while OnScanState 0 runs
  mutable LONG m_stop = 0;
  PluginTable m_table;
  std::vector<LONG> m_cleanRequest;
  std::set<LONG> m_reported;                         // numbers handed to OnPluginFound in this pass
  std::map<LONG, std::wstring> m_quarantineEntries;  // number -> first entry written for it
  std::map<PluginInfo*, std::unique_ptr<InfoBlock>> m_outstanding;  // handed out, not yet released
};

}  // namespace vplug
