// The language bar program ("ctfmon.exe" in the system folder): found among the running processes, ended and
// started again by the input-method repair. FindLanguageBarProcess is declared in input_logon_win.h.
#pragma once

#include <windows.h>

#include <string>

namespace sysfile {

// Whether a process's image path names the language bar: its file name is "ctfmon.exe" (case aside), exactly.
bool IsLanguageBarImage(const std::wstring& imagePath);

// Ends the running language bar with exit code 0 and waits (bounded) until it is gone. S_FALSE when none runs.
HRESULT EndLanguageBar();

}  // namespace sysfile
