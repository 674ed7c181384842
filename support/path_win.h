// Path functions that ask Windows: existence, full and long names, environment strings, the kernel-style
// prefixes of service and boot configuration, and the normal form used to compare paths. Each works on the path
// in place and leaves it unchanged when it fails.
#pragma once

#include <windows.h>

#include <string>

#include "support/path_forms.h"

namespace RezIru {

// The longest path these functions produce or accept from Windows, in characters.
constexpr size_t kMaxPathCount = 32767;

// GetFileAttributesW succeeds.
bool FileExists(const wchar_t* path);

// A folder. A UNC server alone is none; a UNC server and share is asked of the network provider (a disk share
// counts), falling back to the file attributes.
bool IsDirectory(const wchar_t* path);

// GetFullPathNameW / GetLongPathNameW. A needed length above 32771 characters gives E_UNEXPECTED.
HRESULT GetFullPath(std::wstring& path);
HRESULT GetLongPath(std::wstring& path);

// ExpandEnvironmentStringsW; false when the expansion fails, is empty or longer than 32771 characters.
bool ExpandEnvironment(std::wstring& path);

// Replaces the first matching kernel-style prefix of the given rules (path_forms.h) by the system folder, the
// Windows folder, or nothing. False, path unchanged, when no rule matches, the folder cannot be found or the
// result would be longer than kMaxPathCount.
bool MapKernelPrefix(std::wstring& path, unsigned rules = kAllKernelPrefixes);

// "\\?\" form: kept as it is with the prefix, "\\?\UNC\..." for UNC paths, otherwise long names resolved where
// possible and "\\?\" put in front.
void ToLongPathForm(std::wstring& path);

// The form in which paths are compared: environment expanded, kernel prefix mapped, 8.3 names made long (only
// when the path holds a '~'), long-path form, letters A to Z lower-cased. An empty path stays empty.
void NormalizePath(std::wstring& path);

}  // namespace RezIru
