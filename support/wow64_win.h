// Whether the program runs on 64-bit Windows. Always so for the x86-64 build; for the i686 build it is
// IsWow64Process's answer for this process (false on 32-bit Windows and where that function is missing).
// Set during static initialisation, before any thread starts, and only read afterwards.
#pragma once

#include <windows.h>

namespace RezIru {

extern const bool g_isWow64;

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// The flag's value given kernel32's IsWow64Process (null when missing).
bool RunsOn64BitWindows(IsWow64ProcessFn isWow64Process);

}  // namespace RezIru
