/*
 * Routes the restart prompt through g_prompt, which tests set. When it is null, the shell32 export
 * at ordinal 59 is looked up on each call and given EWX_REBOOT; a missing module or export answers
 * IDNO.
 */
#include "app/restart_prompt_win.h"

namespace {

RestartPromptFn g_prompt = nullptr;

int ShellRestartPrompt(const wchar_t* text) {
  using RestartDialogFn = int(WINAPI*)(HWND, LPCWSTR, DWORD);
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = LoadLibraryW(L"shell32.dll");
  auto fn = shell ? reinterpret_cast<RestartDialogFn>(reinterpret_cast<void*>(GetProcAddress(shell, MAKEINTRESOURCEA(59))))
                  : nullptr;
  return fn ? fn(nullptr, text, EWX_REBOOT) : IDNO;
}

}  // namespace

int ShowRestartPrompt(const wchar_t* text) { return (g_prompt ? g_prompt : ShellRestartPrompt)(text); }

void SetRestartPromptForTest(RestartPromptFn fn) { g_prompt = fn; }
