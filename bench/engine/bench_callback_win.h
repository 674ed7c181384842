// The program's side of a pass, as the benchmark plays it: every plug-in found is looked up and released the
// way the main dialog does, and the clean-up is asked for with no numbers, so that nothing is removed.
#pragma once

#include <windows.h>

#include "engine/engine_api.h"
#include "support/win/handle_win.h"

namespace engine_bench {

class BenchCallback final : public IEngineCallback {
public:
  BenchCallback();

  LONG __stdcall OnScanBegin() override { return 0; }
  LONG __stdcall OnScanState(LONG status) override;
  LONG __stdcall OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t*) override;
  LONG __stdcall OnPluginFound(LONG number) override;
  LONG __stdcall Reserved4(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved5() override { return 0; }
  LONG __stdcall Reserved6() override { return 0; }
  LONG __stdcall Reserved7(DWORD_PTR, DWORD_PTR) override { return 0; }
  LONG __stdcall OnCleanResult(LONG, LONG) override;
  LONG __stdcall OnScanFinished(DWORD_PTR) override;
  LONG __stdcall Reserved10(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved11() override { return 0; }

  // Set before Start; read only after finished() is signalled.
  IPluginEngine* engine = nullptr;
  HANDLE finished() const { return m_finished.get(); }
  LONGLONG finishedAt() const { return m_finishedAt; }  // QueryPerformanceCounter at OnScanFinished
  LONG found() const { return m_found; }
  LONG malicious() const { return m_malicious; }
  LONG scanning() const { return m_scanning; }
  LONG infoFailures() const { return m_infoFailures; }
  LONG cleanResults() const { return m_cleanResults; }
  LONGLONG textUnits() const { return m_textUnits; }  // of every string field read
  HRESULT cleanCall() const { return m_cleanCall; }

private:
  // Callbacks come on the engine's one thread; the counters are read after the event, which orders them.
  RezIru::KernelHandle m_finished;
  LONGLONG m_finishedAt = 0;
  LONG m_found = 0, m_malicious = 0, m_scanning = 0, m_infoFailures = 0, m_cleanResults = 0;
  LONGLONG m_textUnits = 0;
  HRESULT m_cleanCall = S_FALSE;  // S_FALSE: CleanPlugins was never called
};

}  // namespace engine_bench
