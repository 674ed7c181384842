// Stands in for a runtime installer (dxwebsetup.exe, vcredist2005.exe): records that it ran by appending its own
// file name, one line, to the file named by TESSARO_URL_LOG, and installs nothing. Without that variable there is
// nothing to record; it still succeeds, like an installer that finds its runtime in place.
#include <windows.h>

#include <cstdio>
#include <vector>

int wmain() {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return 1;
  const wchar_t* name = path.data();
  for (const wchar_t* p = path.data(); *p; ++p) {
    if (*p == L'\\' || *p == L'/') name = p + 1;
  }
  wchar_t log[MAX_PATH] = {};
  const DWORD logLength = GetEnvironmentVariableW(L"TESSARO_URL_LOG", log, MAX_PATH);
  if (logLength == 0) return 0;
  if (logLength >= MAX_PATH) return 1;
  FILE* f = _wfopen(log, L"ab");
  if (!f) return 1;
  const bool written = std::fprintf(f, "%ls\n", name) > 0;
  return std::fclose(f) == 0 && written ? 0 : 1;
}
