// Process-wide state of the program: the mode flags and the cached paths of the program and the system.
#pragma once

#include <windows.h>

#include "support/win/process_flags_win.h"
#include "support/win/program_paths_win.h"

using RezIru::GetProgramPaths;
using RezIru::ProgramPaths;

// True when the command line asks for the window-less second-process mode (" second_proc", any case).
bool IsSecondProcessCommandLine(const wchar_t* commandLine);
