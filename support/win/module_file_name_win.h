// The full path of a loaded module, however long: one growing read instead of a fixed buffer.
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

// The longest path Windows hands out, in characters, without its terminator.
constexpr DWORD kMaxModulePathLength = 32767;

// GetModuleFileNameW of module (null: the running program). Empty on failure, with the last error of the failing
// call kept (ERROR_INSUFFICIENT_BUFFER when the path is longer than kMaxModulePathLength, ERROR_NOT_ENOUGH_MEMORY
// when no buffer could be had).
std::wstring ModuleFileName(HMODULE module);

// The folder part of path, with its trailing separator; empty when path has none.
std::wstring FolderOfPath(const std::wstring& path);

}  // namespace RezIru
