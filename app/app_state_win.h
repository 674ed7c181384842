// Process-wide state of the program: the mode flags and the cached paths of the program and the system.
#pragma once

#include <windows.h>
#include <string>

#include "support/win/process_flags_win.h"


struct ProgramPaths {
  std::wstring programFile;    // full path of the running program
  std::wstring programFolder;  // its directory, with a trailing backslash
  std::wstring systemFolder;   // e.g. C:\windows\system32
  std::wstring windowsFolder;  // e.g. C:\windows
  OSVERSIONINFOEXW osVersion;
};

// Filled once, on first use, and never changed after.
const ProgramPaths& GetProgramPaths();

// True when the command line asks for the window-less second-process mode (" second_proc", any case).
bool IsSecondProcessCommandLine(const wchar_t* commandLine);
