// The fixed repair sequence of a first-aid pass and of the scan-and-kill pass.
#pragma once

#include "repair/boot_record_check.h"
#include "repair/module_kill_client_win.h"
#include "repair/repair_host_win.h"

// Writes a policy value back as a REG_DWORD (steps 2 to 4); returns the Win32 result.
using PolicyValueWriter = LONG (*)(HKEY key, const wchar_t* value, DWORD data);

// Replaceable parts of the sequence; null means the product's own.
struct RepairSequenceParts {
  IBootRecordRepair* bootRecord = nullptr;
  IModuleKillClient* winsock = nullptr;
  // RegSetValueExW. A write that fails once the key is open for writing (a full hive, a key deleted meanwhile)
  // cannot be staged in a registry, so tests stand in here.
  PolicyValueWriter writePolicyValue = nullptr;
};

// Runs every step once, in order, unless the host asks to stop between steps. Returns 0.
int RunRepairSequence(IRepairHost& host, const RepairSequenceParts& parts = RepairSequenceParts());

// Writes RunOnce "vornaKillerTools" = "\"<this program>\" second_proc", so that the boot-record repair runs once
// more at the next logon. Returns true when the value was written.
bool RegisterSecondProcessRun();
