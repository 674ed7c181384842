#include "support/win/program_paths_win.h"

#include "support/win/module_file_name_win.h"

namespace RezIru {
namespace {

std::wstring SystemDir(UINT (WINAPI* query)(LPWSTR, UINT)) {
  wchar_t buf[MAX_PATH + 1] = {};
  UINT n = query(buf, MAX_PATH);
  return (n == 0 || n > MAX_PATH) ? std::wstring() : std::wstring(buf, n);
}

ProgramPaths ComputePaths() {
  ProgramPaths p{};
  p.programFile = ModuleFileName(nullptr);
  p.programFolder = FolderOfPath(p.programFile);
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

}  // namespace RezIru
