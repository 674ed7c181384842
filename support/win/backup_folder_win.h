// The backup folder: what a repair replaces or removes is copied here first, so that it can be put back.
// "<all-users application data>\vorna_systemfile_back\" (C:\ProgramData\... on Vista and later).
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

// The backup folder with a trailing backslash, created when missing and checked as every program folder is
// (support/win/program_folder_win.h); empty when it cannot be found, made or trusted.
std::wstring BackupFolder();

// A name in the backup folder that no earlier call of this process returned and no file has yet:
// "<stem>-<local time>-<process>-<counter><extension>". Empty when there is no backup folder.
std::wstring UniqueBackupPath(const wchar_t* stem, const wchar_t* extension);

// Writes bytes to a new file and flushes it to disk; removes what it wrote when any step fails.
HRESULT WriteBackupFile(const std::wstring& path, const void* bytes, size_t length);

}  // namespace RezIru
