// The paths of the running program and of the system, read once for the whole process.
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

struct ProgramPaths {
  std::wstring programFile;    // full path of the running program
  std::wstring programFolder;  // its directory, with a trailing backslash
  std::wstring systemFolder;   // e.g. C:\windows\system32
  std::wstring windowsFolder;  // e.g. C:\windows
  OSVERSIONINFOEXW osVersion;
};

// Filled once, on first use, and never changed after.
const ProgramPaths& GetProgramPaths();

}  // namespace RezIru
