// Stands in for the browser and the text editor in the link tests: appends its argument, one line, to the file
// named by TESSARO_URL_LOG.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  wchar_t log[MAX_PATH] = {};
  if (argc < 2 || !GetEnvironmentVariableW(L"TESSARO_URL_LOG", log, MAX_PATH)) return 1;
  FILE* f = _wfopen(log, L"ab");
  if (!f) return 1;
  std::fprintf(f, "%ls\n", argv[1]);
  std::fclose(f);
  return 0;
}
