#include "app/app_state_win.h"

#include <cwctype>
#include <vector>

namespace {

std::wstring ModulePath() {
  // Grow until the whole path fits: a program may live in a folder deeper than MAX_PATH.
  std::vector<wchar_t> buf(MAX_PATH);
  for (int tries = 0; tries < 8; ++tries) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
  return std::wstring();
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring SystemDir(UINT (WINAPI* query)(LPWSTR, UINT)) {
  wchar_t buf[MAX_PATH + 1] = {};
  UINT n = query(buf, MAX_PATH);
  return (n == 0 || n > MAX_PATH) ? std::wstring() : std::wstring(buf, n);
}

ProgramPaths ComputePaths() {
  ProgramPaths p{};
  p.programFile = ModulePath();
  p.programFolder = FolderOf(p.programFile);
  p.systemFolder = SystemDir(GetSystemDirectoryW);
  p.windowsFolder = SystemDir(GetWindowsDirectoryW);
  p.osVersion.dwOSVersionInfoSize = sizeof(p.osVersion);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&p.osVersion))) {
    p.osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&p.osVersion));
  }
  return p;
}

}  // namespace

const ProgramPaths& GetProgramPaths() {
  // Function-local static: initialised once, thread-safe, and never destroyed before the threads that use it
  // because it is only read after start-up.
  static const ProgramPaths* paths = new ProgramPaths(ComputePaths());
  return *paths;
}

bool IsSecondProcessCommandLine(const wchar_t* commandLine) {
  static const wchar_t kMarker[] = L" second_proc";
  if (!commandLine) return false;
  const size_t markerLength = (sizeof(kMarker) / sizeof(kMarker[0])) - 1;
  for (const wchar_t* p = commandLine; *p; ++p) {
    size_t i = 0;
    while (i < markerLength && p[i] && std::towlower(p[i]) == kMarker[i]) ++i;
    if (i == markerLength) return true;
  }
  return false;
}
