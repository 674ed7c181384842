// The companion's own pair in PendingFileRenameOperations (HKLM\SYSTEM\CurrentControlSet\Control\Session
// Manager): scheduled by MoveFileExW(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT) and cancelled again by a
// restore. Both run under the removal lock, so no other removal or restore edits the list in between.
#pragma once

#include <windows.h>

#include <string>

#include "engine/ext/pending_renames.h"

namespace vplug {

// "Whichever identical pair comes last": for an entry that did not record its ordinal.
constexpr uint32_t kLastPendingPair = 999999999;

// Schedules the deletion and tells which pair it wrote: the one the list gained, or, when the list changed in
// another way meanwhile, "\??\<path>" and the last identical pair.
HRESULT ScheduleDeletion(const std::wstring& path, PendingPair& pair);

// Takes exactly that pair out, keeping every other pair byte for byte (the value goes when none is left).
// S_OK also when it is no longer there; a value that is not a well-formed list is left alone and refused.
HRESULT CancelPendingDeletion(const PendingPair& pair);

}  // namespace vplug
