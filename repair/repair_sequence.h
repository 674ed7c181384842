// The fixed repair sequence of a first-aid pass and of the scan-and-kill pass.
#pragma once

#include "repair/boot_record_check.h"
#include "repair/module_kill_client.h"
#include "repair/repair_host.h"

// Replaceable parts of the sequence; null means the product's own.
struct RepairSequenceParts {
  IBootRecordRepair* bootRecord = nullptr;
  IModuleKillClient* winsock = nullptr;
};

// Runs every step once, in order, unless the host asks to stop between steps. Returns 0.
int RunRepairSequence(IRepairHost& host, const RepairSequenceParts& parts = RepairSequenceParts());

// Writes RunOnce "vornaKillerTools" = "\"<this program>\" second_proc", so that the boot-record repair runs once
// more at the next logon. Returns true when the value was written.
bool RegisterSecondProcessRun();
