/* Stands in for a runtime installer (dxwebsetup.exe, vcredist2005.exe): records that it ran by appending its own
   file name, one line, to the file named by TESSARO_URL_LOG, and installs nothing. Without that variable there is
   nothing to record; it still succeeds, like an installer that finds its runtime in place. Plain C on Win32 alone:
   no C++ runtime, so no threading runtime and its imports that Windows XP lacks. */
#include <windows.h>

int wmain(void) {
  static wchar_t path[32768];
  wchar_t log[MAX_PATH];
  char line[MAX_PATH * 3 + 2];
  const wchar_t* name = path;
  const wchar_t* p;
  DWORD length = GetModuleFileNameW(NULL, path, 32768);
  DWORD logLength, written = 0;
  HANDLE file;
  int bytes;
  BOOL ok;
  if (length == 0 || length >= 32768) return 1;
  for (p = path; *p; ++p) {
    if (*p == L'\\' || *p == L'/') name = p + 1;
  }
  logLength = GetEnvironmentVariableW(L"TESSARO_URL_LOG", log, MAX_PATH);
  if (logLength == 0) return 0;
  if (logLength >= MAX_PATH) return 1;
  bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, line, (int)sizeof line - 1, NULL, NULL);
  if (bytes <= 0) return 1;
  line[bytes - 1] = '\n'; /* in place of the terminating zero */
  file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  ok = WriteFile(file, line, (DWORD)bytes, &written, NULL) && written == (DWORD)bytes;
  return CloseHandle(file) && ok ? 0 : 1;
}
