// The input-method and logon settings the indexed system file item checks and repairs: the language bar and
// text-services values, the user's keyboard-layout list, and the logon values that name the user-initialisation
// program and the shell.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sysfile/system_facts.h"
#include "sysfile/system_file_backup_win.h"

namespace sysfile {

// What CheckInputMethod found, kept for RepairInputMethod.
struct InputMethodState {
  std::vector<std::wstring> layouts;  // valid layout identifiers, 8 hex digits as stored, in the order found
  bool usLayout = false;              // a US keyboard layout, or an English layout replaced by the Chinese one
  bool sogou = false;                 // an IME file whose name contains "sogou"
};

struct InputLogonSeams {
  BackupSeams backup;  // where old values are saved before they are written
  // The registry script run by regedit (resource 232 of type "bin" of the running program when empty).
  std::string imeScript;
  // Starts the language bar again after the repair (version 5); null: CreateProcess of the path.
  HRESULT (*startProgram)(const std::wstring& path) = nullptr;
};

// The process identifier of a running "ctfmon.exe" (image file name compared exactly), or 0.
DWORD FindLanguageBarProcess();

// True when the input-method settings are intact; fills *state; appends a line to *logText (the thread's ANSI
// code page) for every problem found.
bool CheckInputMethod(const SystemFacts& facts, InputMethodState* state, std::string* logText);
// S_OK when every step of the repair succeeded.
HRESULT RepairInputMethod(const SystemFacts& facts, const InputMethodState& state, const InputLogonSeams& seams);

// True when "Userinit" and "Shell" of the Winlogon key are strings naming "userinit.exe" and "explorer.exe".
bool CheckLogon(const SystemFacts& facts);
// Writes the failing value(s), each saved first; S_OK when every needed write succeeded.
HRESULT RepairLogon(const SystemFacts& facts, const InputLogonSeams& seams);

}  // namespace sysfile
