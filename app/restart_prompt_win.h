// The shell's restart prompt (ordinal 59 of shell32, looked up at run time), replaceable by tests: Wine's
// prompt restarts the whole prefix when answered Yes.
#pragma once

#include <windows.h>

using RestartPromptFn = int (*)(const wchar_t* text);

// Asks the user whether to restart now, offering a reboot (EWX_REBOOT).
int ShowRestartPrompt(const wchar_t* text);
// Tests only: replaces the prompt; null puts the shell's back.
void SetRestartPromptForTest(RestartPromptFn fn);
