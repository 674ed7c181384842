// Cancelling a deletion that MoveFileExW(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT) scheduled.
#pragma once

#include <windows.h>

#include <string>

namespace vplug {

// Takes the pairs that delete path out of PendingFileRenameOperations (in
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager), keeping every other pair byte for byte (the value goes when none is left).
// S_OK also when nothing was pending; a value that is not a well-formed list is left alone and refused.
HRESULT CancelPendingDeletion(const std::wstring& path);

}  // namespace vplug
