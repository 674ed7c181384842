// Moving a file out of the way into its volume's recycle folder: shared by the replacement (a held target makes
// room for the new file) and the deletion (a held file leaves its name before it is scheduled).
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/file_replace_win.h"

namespace sysfile {

// What a recycled file may be used for: read, written and deleted, never executed.
constexpr DWORD kRecycledAllow = 0x13019F;
constexpr DWORD kRecycledDeny = 0x20;

// Renames path to a new recycle name (replace-existing, write-through; never a copy). *recycled: the new name.
// Fails without a usable recycle folder (HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE)) or with the move's error; path
// is where it was then.
HRESULT MoveToRecycle(const std::wstring& path, const ReplaceSeams& seams, std::wstring* recycled);

// Locks a recycled file against execution (failures ignored). Only once it stays recycled: a file that goes back
// to its name must keep its own list.
void LockRecycled(const std::wstring& recycled);

}  // namespace sysfile
