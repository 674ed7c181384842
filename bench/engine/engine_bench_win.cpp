// engine-bench ENGINE_FOLDER [TIMEOUT_SECONDS]: loads ENGINE_FOLDER\vplugeng.dll (its companion and
// data\pluginlib.dat beside it, as the program finds them), runs one pass with a callback that does what the
// program does, and prints one "name: value" line per figure:
//   plug-ins found, malicious, scanning callbacks, pass ms (Start to OnScanFinished), per plug-in ms,
//   peak working set KiB, peak pagefile KiB (the whole process, Wine's own part included).
// Exit status 0 when the pass ran to OnScanFinished, 1 when the engine failed, 2 for bad arguments.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/engine/bench_callback_win.h"
#include "engine/engine_api.h"
#include "support/win/handle_win.h"

namespace {

int Fail(const char* what, unsigned long code) {
  std::fprintf(stderr, "engine-bench: %s (0x%08lx)\n", what, code);
  return 1;
}

double Milliseconds(LONGLONG ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void PrintFigures(const engine_bench::BenchCallback& callback, double passMs) {
  std::printf("plug-ins found: %ld\n", callback.found());
  std::printf("malicious: %ld\n", callback.malicious());
  std::printf("scanning callbacks: %ld\n", callback.scanning());
  std::printf("pass ms: %.3f\n", passMs);
  if (callback.found() > 0)
    std::printf("per plug-in ms: %.4f\n", passMs / static_cast<double>(callback.found()));
  else
    std::printf("per plug-in ms: n/a\n");
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    std::printf("peak working set KiB: %llu\n", static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    std::printf("peak pagefile KiB: %llu\n", static_cast<unsigned long long>(memory.PeakPagefileUsage / 1024));
  } else {
    std::printf("peak working set KiB: n/a (error %lu)\n", GetLastError());
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: engine-bench ENGINE_FOLDER [TIMEOUT_SECONDS]\n");
    return 2;
  }
  const DWORD timeoutMs = argc == 3 ? static_cast<DWORD>(_wtoi(argv[2])) * 1000u : 600000u;
  std::wstring dll = argv[1];
  if (!dll.empty() && dll.back() != L'\\') dll += L'\\';
  dll += L"vplugeng.dll";

  // By full path, and its own imports resolved from its folder, as the program loads it.
  RezIru::ModuleHandle module(LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module) return Fail("the engine DLL does not load", GetLastError());
  auto factory = reinterpret_cast<EngineFactory>(reinterpret_cast<void*>(GetProcAddress(module.get(), "f")));
  if (!factory) return Fail("the engine DLL has no export \"f\"", GetLastError());
  IPluginEngine* engine = factory(kEngineInterfaceVersion);
  if (!engine) return Fail("\"f\" made no engine", GetLastError());

  engine_bench::BenchCallback callback;
  callback.engine = engine;
  if (!callback.finished()) return Fail("no event", GetLastError());
  HRESULT hr = engine->SetCallback(&callback, 0);
  if (FAILED(hr)) return Fail("SetCallback failed", static_cast<unsigned long>(hr));

  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  hr = engine->Start(0);
  if (FAILED(hr)) return Fail("Start failed", static_cast<unsigned long>(hr));
  // OnScanFinished, not WaitForFinish: every engine sends it, scripted stand-ins included.
  if (WaitForSingleObject(callback.finished(), timeoutMs) != WAIT_OBJECT_0) {
    engine->Stop();
    module.release();  // the pass still runs on the engine's thread: never unload under it
    return Fail("no OnScanFinished in time", WAIT_TIMEOUT);
  }
  PrintFigures(callback, Milliseconds(callback.finishedAt() - start.QuadPart));

  // The figures stand only for a pass that went as the program's would.
  int status = 0;
  if (callback.infoFailures() != 0)
    status = Fail("GetPluginInfo or ReleasePluginInfo failed", static_cast<unsigned long>(callback.infoFailures()));
  if (callback.cleanCall() == S_FALSE) status = Fail("no OnScanState 0 came, so no clean-up was asked for", 0);
  if (FAILED(callback.cleanCall()))
    status = Fail("CleanPlugins(0) failed", static_cast<unsigned long>(callback.cleanCall()));
  if (callback.cleanResults() != 0)
    status = Fail("OnCleanResult came with nothing to clean", static_cast<unsigned long>(callback.cleanResults()));
  std::fflush(stdout);
  // The engine lets go of its thread and its companion only on Shutdown; an engine without it stays loaded.
  if (engine->Shutdown() != S_OK) module.release();
  return status;
}
