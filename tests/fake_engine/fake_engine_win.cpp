// A scripted stand-in for the plug-in engine, for tests and the demo. It is written against the slot numbers of
// the binary interface, not against the program's header: its object is a hand-made table of functions in slot
// order, and it calls the program back by slot number, so that a slot-order mistake in the header shows.
//
// The script is a UTF-8 text file named by the environment variable TESSARO_FAKE_ENGINE, one command a line:
//   plugin NUMBER LEVEL NAME|DESCRIPTION|TYPE|MAKER|PATH   a plug-in to report ("-" for a null field)
//   result NUMBER CODE                                    the clean-up result for NUMBER (hex; default 0)
//   scan TEXT                                             an item to report as scanned
//   f null | setcallback fail | getinfo fail NUMBER | getinfo null NUMBER | release fail | clean fail
//   clean hold EVENT                                      CleanPlugins notes "held" and waits, deaf to Stop,
//                                                         until the named event is set (a write that takes long)
//   companion PATH                                        the real companion DLL (vplugext.dll) to remove with
//   remove NUMBER KEY|DLL                                 CleanPlugins removes NUMBER through the companion: the
//                                                         HKCU key KEY (whole) and the file DLL, quarantined
//                                                         first; the companion's result is the clean-up result
// Every call the program makes is appended to the file named by TESSARO_FAKE_ENGINE_LOG, one line each
// ("clean COUNT N1 N2 ...", "stop", ...).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_api.h"  // PluginInfo's layout and the constants only
#include "engine/ext/companion_api_win.h"

namespace {

struct Plugin {
  LONG number;
  DWORD level;
  std::wstring fields[5];  // name, description, type, maker, path
  bool isNull[5];
};

struct Script {
  std::vector<Plugin> plugins;
  std::vector<std::wstring> scans;
  std::map<LONG, LONG> results;
  bool fNull = false, setCallbackFails = false, releaseFails = false, cleanFails = false;
  std::map<LONG, int> getInfo;  // 1 fail, 2 null
  std::wstring cleanHoldEvent;
  std::wstring companion;
  std::map<LONG, std::pair<std::wstring, std::wstring>> removals;  // number -> HKCU key, DLL path
};

std::wstring Widen(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::string EnvVar(const char* name) {
  char buf[1024] = {};
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

void Note(const std::string& line) {
  std::string path = EnvVar("TESSARO_FAKE_ENGINE_LOG");
  if (path.empty()) return;
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

Script LoadScript() {
  Script s;
  FILE* f = std::fopen(EnvVar("TESSARO_FAKE_ENGINE").c_str(), "rb");
  if (!f) return s;
  char raw[4096];
  while (std::fgets(raw, sizeof raw, f)) {
    std::string line(raw);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    char word[32] = {}, arg[32] = {};
    long number = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "plugin %ld", &number) == 1) {
      Plugin p{static_cast<LONG>(number), 0, {}, {}};
      unsigned long level = 0;
      std::sscanf(line.c_str(), "plugin %ld %lu %n", &number, &level, &used);
      p.level = static_cast<DWORD>(level);
      std::string rest = line.substr(static_cast<size_t>(used));
      for (int i = 0; i < 5; ++i) {
        size_t bar = rest.find('|');
        std::string field = rest.substr(0, bar);
        p.isNull[i] = field == "-";
        p.fields[i] = Widen(field);
        rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
      }
      s.plugins.push_back(p);
    } else if (line.rfind("scan ", 0) == 0) {
      s.scans.push_back(Widen(line.substr(5)));
    } else if (std::sscanf(line.c_str(), "result %ld %31s", &number, arg) == 2) {
      s.results[static_cast<LONG>(number)] = static_cast<LONG>(std::strtoul(arg, nullptr, 16));
    } else if (std::sscanf(line.c_str(), "getinfo %31s %ld", word, &number) == 2) {
      s.getInfo[static_cast<LONG>(number)] = std::string(word) == "fail" ? 1 : 2;
    } else if (line == "f null") {
      s.fNull = true;
    } else if (line == "setcallback fail") {
      s.setCallbackFails = true;
    } else if (line == "release fail") {
      s.releaseFails = true;
    } else if (line == "clean fail") {
      s.cleanFails = true;
    } else if (line.rfind("clean hold ", 0) == 0) {
      s.cleanHoldEvent = Widen(line.substr(11));
    } else if (line.rfind("companion ", 0) == 0) {
      s.companion = Widen(line.substr(10));
    } else if (std::sscanf(line.c_str(), "remove %ld %n", &number, &used) == 1 && used > 0) {
      std::wstring rest = Widen(line.substr(static_cast<size_t>(used)));
      size_t bar = rest.find(L'|');
      if (bar != std::wstring::npos) s.removals[static_cast<LONG>(number)] = {rest.substr(0, bar), rest.substr(bar + 1)};
    }
  }
  std::fclose(f);
  return s;
}

// Calls slot N of the program's callback table.
void** Slots(void* callback) { return *static_cast<void***>(callback); }
LONG Call0(void* cb, int slot) { return reinterpret_cast<LONG(__stdcall*)(void*)>(Slots(cb)[slot])(cb); }
LONG Call1(void* cb, int slot, DWORD_PTR a) {
  return reinterpret_cast<LONG(__stdcall*)(void*, DWORD_PTR)>(Slots(cb)[slot])(cb, a);
}
LONG Call2(void* cb, int slot, DWORD_PTR a, DWORD_PTR b) {
  return reinterpret_cast<LONG(__stdcall*)(void*, DWORD_PTR, DWORD_PTR)>(Slots(cb)[slot])(cb, a, b);
}
LONG Call3(void* cb, int slot, DWORD_PTR a, DWORD_PTR b, const wchar_t* c) {
  return reinterpret_cast<LONG(__stdcall*)(void*, DWORD_PTR, DWORD_PTR, const wchar_t*)>(Slots(cb)[slot])(cb, a, b, c);
}
enum { kOnScanBegin = 0, kOnScanState = 1, kOnScanning = 2, kOnPluginFound = 3, kOnCleanResult = 8,
       kOnScanFinished = 9 };

struct FakeEngine {
  void** vtable;  // first: the object is its table pointer, as a C++ object would be
  Script script;
  void* callback = nullptr;
  volatile LONG stopped = 0;
  std::vector<LONG> reported;
};

FakeEngine* Self(void* p) { return static_cast<FakeEngine*>(p); }

HRESULT __stdcall SetCallback(void* self, void* callback, DWORD_PTR) {
  Note("setcallback");
  if (Self(self)->script.setCallbackFails) return E_FAIL;
  Self(self)->callback = callback;
  return S_OK;
}
HRESULT __stdcall Unused(void*) { return E_NOTIMPL; }

unsigned __stdcall ScanThread(void* p) {
  FakeEngine* e = Self(p);
  CoInitialize(nullptr);  // callbacks come on one single-threaded apartment
  void* cb = e->callback;
  Call0(cb, kOnScanBegin);
  if (!e->stopped) Call1(cb, kOnScanState, static_cast<DWORD_PTR>(static_cast<ULONG>(kScanProgress)));
  for (const auto& item : e->script.scans) {
    if (e->stopped) break;
    Call3(cb, kOnScanning, 0, 0, item.empty() ? nullptr : item.c_str());
  }
  for (const auto& plugin : e->script.plugins) {
    if (e->stopped) break;
    e->reported.push_back(plugin.number);
    Call1(cb, kOnPluginFound, static_cast<DWORD_PTR>(static_cast<ULONG>(plugin.number)));
  }
  if (!e->stopped) Call1(cb, kOnScanState, kScanComplete);
  Note("finished");
  Call1(cb, kOnScanFinished, 0);
  CoUninitialize();
  return 0;
}

HRESULT __stdcall Start(void* self, DWORD_PTR) {
  Note("start");
  HANDLE t = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(ScanThread)),
                          self, 0, nullptr);
  if (!t) return HRESULT_FROM_WIN32(GetLastError());
  CloseHandle(t);
  return S_OK;
}

HRESULT __stdcall Stop(void* self) {
  Note("stop");
  InterlockedExchange(&Self(self)->stopped, 1);
  return S_OK;
}

HRESULT __stdcall GetPluginInfo(void* self, LONG number, PluginInfo** out) {
  FakeEngine* e = Self(self);
  auto mode = e->script.getInfo.find(number);
  if (mode != e->script.getInfo.end()) {
    if (mode->second == 1) return E_FAIL;
    *out = nullptr;
    return S_OK;
  }
  for (const auto& p : e->script.plugins) {
    if (p.number != number) continue;
    auto* info = new PluginInfo();
    info->level = p.level;
    const wchar_t** fields[5] = {&info->name, &info->description, &info->type, &info->maker, &info->path};
    for (int i = 0; i < 5; ++i) *fields[i] = p.isNull[i] ? nullptr : p.fields[i].c_str();
    *out = info;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT __stdcall ReleasePluginInfo(void* self, PluginInfo* info) {
  delete info;
  return Self(self)->script.releaseFails ? E_FAIL : S_OK;
}

// Waits, deaf to Stop, until the test sets the named event.
void Hold(const std::wstring& name) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());  // opens the test's event when it exists
  Note("held");
  if (event) {
    WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
  }
}

// Removes a plug-in through the real companion, as the engine's clean-up does; returns the clean-up result.
LONG RemoveThroughCompanion(const Script& script, LONG number) {
  const auto& removal = script.removals.at(number);
  HMODULE companion = LoadLibraryW(script.companion.c_str());
  auto remove = companion ? reinterpret_cast<ExtQuarantineAndRemoveFn>(
                                reinterpret_cast<void*>(GetProcAddress(companion, "ExtQuarantineAndRemove")))
                          : nullptr;
  if (!remove) {
    Note("companion missing");
    return kCleanNeedsSpecialTool;
  }
  ExtRegistryItem item = {2, 0, removal.first.c_str(), L"", TRUE};
  ExtRemoval request = {sizeof(ExtRemoval), number, L"fake", removal.second.c_str(), TRUE, &item, 1};
  ExtRemovalResult result = {};
  Note("companion begin " + std::to_string(number));
  HRESULT hr = remove(&request, &result);
  Note("companion end " + std::to_string(number) + " " + std::to_string(static_cast<long>(hr)) + " " +
       std::to_string(static_cast<long>(result.result)));
  return FAILED(hr) ? kCleanNeedsSpecialTool : result.result;  // the module stays loaded, as the engine's does
}

HRESULT __stdcall CleanPlugins(void* self, LONG count, const LONG* numbers, DWORD_PTR) {
  FakeEngine* e = Self(self);
  if (count < 0 || count > kMaxCleanCount) return E_INVALIDARG;
  std::vector<LONG> copy(numbers, numbers + count);
  std::string line = "clean " + std::to_string(count);
  for (LONG n : copy) line += " " + std::to_string(n);
  Note(line);
  if (e->script.cleanFails) return E_FAIL;
  if (!e->script.cleanHoldEvent.empty()) Hold(e->script.cleanHoldEvent);
  for (LONG n : copy) {
    auto r = e->script.results.find(n);
    LONG result = r == e->script.results.end() ? 0 : r->second;
    if (e->script.removals.count(n)) result = RemoveThroughCompanion(e->script, n);
    Call2(e->callback, kOnCleanResult, static_cast<DWORD_PTR>(static_cast<ULONG>(n)),
          static_cast<DWORD_PTR>(static_cast<ULONG>(result)));
  }
  return S_OK;
}

// Slot order of the engine object.
void* g_vtable[12] = {
    reinterpret_cast<void*>(SetCallback),   reinterpret_cast<void*>(Unused), reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Start),         reinterpret_cast<void*>(Unused), reinterpret_cast<void*>(Stop),
    reinterpret_cast<void*>(Unused),        reinterpret_cast<void*>(Unused), reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(GetPluginInfo), reinterpret_cast<void*>(ReleasePluginInfo),
    reinterpret_cast<void*>(CleanPlugins)};

}  // namespace

extern "C" __declspec(dllexport) void* __stdcall f(int version) {
  Note("f " + std::to_string(version));
  if (version != kEngineInterfaceVersion) {
    SetLastError(ERROR_REVISION_MISMATCH);
    return nullptr;
  }
  Script script = LoadScript();
  if (script.fNull) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto* e = new FakeEngine();
  e->vtable = g_vtable;
  e->script = script;
  return e;
}
