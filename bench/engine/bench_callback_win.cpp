#include "bench/engine/bench_callback_win.h"

#include <initializer_list>

namespace engine_bench {

BenchCallback::BenchCallback() : m_finished(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

LONG __stdcall BenchCallback::OnScanState(LONG status) {
  if (status != kScanComplete) return 0;
  // Count 0: the clean-up path runs (the engine copies and checks the request) and removes nothing.
  LONG none[1] = {-1};
  m_cleanCall = engine->CleanPlugins(0, none, 0);
  return 0;
}

LONG __stdcall BenchCallback::OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t*) {
  ++m_scanning;
  return 0;
}

LONG __stdcall BenchCallback::OnPluginFound(LONG number) {
  ++m_found;
  // Looked up inside the callback, as the dialog does; the dialog copies every string into its list.
  PluginInfo* info = nullptr;
  if (FAILED(engine->GetPluginInfo(number, &info)) || !info) {
    ++m_infoFailures;
    return 0;
  }
  if (info->level > kMaliciousLevel) ++m_malicious;
  for (const wchar_t* text : {info->name, info->description, info->type, info->maker, info->path})
    if (text) m_textUnits += lstrlenW(text);
  if (FAILED(engine->ReleasePluginInfo(info))) ++m_infoFailures;
  return 0;
}

LONG __stdcall BenchCallback::OnCleanResult(LONG, LONG) {
  ++m_cleanResults;
  return 0;
}

LONG __stdcall BenchCallback::OnScanFinished(DWORD_PTR) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  m_finishedAt = now.QuadPart;
  SetEvent(m_finished.get());
  return 0;
}

}  // namespace engine_bench
