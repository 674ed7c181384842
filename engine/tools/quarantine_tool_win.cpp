// vplug-quarantine: the engine's quarantine from the command line, through the engine's own exports.
//   vplug-quarantine ENGINE_FOLDER list           one line per entry: id, state, number, name, DLL, folder
//   vplug-quarantine ENGINE_FOLDER restore ID     puts the entry's DLL and registrations back
// Exit code 0 on success, 1 when the engine refuses, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <string>

#include "engine/ext/companion_api_win.h"

namespace {

// Casts through void* to turn GetProcAddress's FARPROC into the typed pointer; the result is null
// when the export is missing.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Converts in two calls, first for the UTF-8 length and then into a buffer of that size, and
// writes the bytes to stdout without a terminator. Empty text writes nothing.
void PrintUtf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

const wchar_t* Text(const wchar_t* s) { return s ? s : L""; }

// count points to the int in wmain and is bumped once per entry. Null text fields print as empty.
BOOL __stdcall PrintEntry(const ExtQuarantineEntry* entry, void* count) {
  ++*static_cast<int*>(count);
  PrintUtf8(std::wstring(Text(entry->entryId)) + (entry->restored ? L"  restored" : L"  held") + L"  " +
            std::to_wstring(entry->number) + L"  " + Text(entry->pluginName) + L"  " + Text(entry->dllPath) + L"  " +
            Text(entry->folder) + L"\n");
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // restore needs exactly four arguments, while list accepts any after it, so "tool D:\eng list x"
  // still runs the list.
  if (argc < 3 || (std::wstring(argv[2]) == L"restore" && argc != 4) ||
      (std::wstring(argv[2]) != L"restore" && std::wstring(argv[2]) != L"list")) {
    std::fprintf(stderr, "usage: vplug-quarantine ENGINE_FOLDER list | restore ENTRY_ID\n");
    return 2;
  }
  std::wstring folder = argv[1];
  // A missing trailing backslash is added, so "D:\eng" loads "D:\eng\vplugeng.dll". With
  // LOAD_WITH_ALTERED_SEARCH_PATH, its dependencies are searched for beside it.
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  HMODULE engine = LoadLibraryExW((folder + L"vplugeng.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!engine) {
    std::fprintf(stderr, "vplugeng.dll cannot be loaded from that folder (error %lu)\n", GetLastError());
    return 1;
  }
  HRESULT hr = E_FAIL;
  if (std::wstring(argv[2]) == L"list") {
    auto e = Export<HRESULT(__stdcall*)(ExtEnumCallback, void*)>(engine, "e");
    int count = 0;
    // A missing export is reported as HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), 0x8007007F, and
    // exits 1 like an engine refusal.
    hr = e ? e(&PrintEntry, &count) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    if (SUCCEEDED(hr)) std::printf("%d entries\n", count);
  } else {
    auto g = Export<HRESULT(__stdcall*)(const wchar_t*)>(engine, "g");
    hr = g ? g(argv[3]) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    if (SUCCEEDED(hr)) std::printf("restored\n");
  }
  // Only failure codes count here: S_FALSE is success and exits 0.
  if (FAILED(hr)) std::fprintf(stderr, "the engine refused: 0x%08lx\n", static_cast<unsigned long>(hr));
  return FAILED(hr) ? 1 : 0;
}
