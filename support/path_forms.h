// Path text forms: the long-path prefix "\\?\", UNC paths, roots, components and the kernel-style prefixes of
// service and boot configuration. Pure text work, no file system: the Windows halves (long names, environment,
// special folders) are in path_win.h. Comparisons ignore ASCII letter case except where a comment says otherwise.
#pragma once

#include <cstddef>
#include <string>

namespace RezIru {

// A path starting with "\\?\" (exactly) followed by "UNC\", or with two backslashes not followed by '?'.
bool IsUncPath(const wchar_t* path);
// A path starting with "\\?\" (exactly).
bool HasLongPrefix(const wchar_t* path);

// The part after "\\?\UNC\", after "\\?\", or after the two leading backslashes of a UNC path; other paths whole.
const wchar_t* SkipLongPrefix(const wchar_t* path);

// The last component: the text after the last '\', '/' or ':' that is followed by neither the end nor another
// separator. A path without such a separator (including "\\" alone) is returned whole.
const wchar_t* FindFileName(const wchar_t* path);

// A single backslash, a drive root ("C:\"), or a UNC path naming only a server or a server and share, with or
// without the long prefix.
bool IsRootPath(const wchar_t* path);

// Removes the last component, keeping a drive root and a UNC server and share. False (path unchanged) when there
// is nothing to remove.
bool RemoveFileSpec(std::wstring& path);

// Cuts the path back to its root: a drive root, a single backslash, or a UNC server and share. False (path
// unchanged) for a path without such a root.
bool StripToRoot(std::wstring& path);

// Drops the trailing backslashes of path and the leading backslashes of name, then joins them with one backslash.
void AppendPath(std::wstring& path, const wchar_t* name);

// The long-path form of a path whose long names are already resolved: unchanged with "\\?\", "\\?\UNC\" and
// the server onward for a UNC path, "\\?\" in front of anything else.
void AddLongPrefix(std::wstring& path);

// Lower-cases the letters A to Z only (no locale).
void LowerAsciiLetters(std::wstring& path);

// The kernel-style prefixes that MapKernelPrefix replaces, in the order they are tried.
enum KernelPrefixRule : unsigned {
  kSystem32Prefix = 1,    // "System32\"      -> the system folder and a backslash
  kSystemRootPrefix = 2,  // "\SystemRoot\"   -> the Windows folder and a backslash
  kDevicePrefix = 4,      // "\??\"           -> removed
  kAllKernelPrefixes = kSystem32Prefix | kSystemRootPrefix | kDevicePrefix,
};

// The first of the given rules whose prefix starts the path, with the prefix length; 0 when none matches.
KernelPrefixRule MatchKernelPrefix(const std::wstring& path, unsigned rules, size_t* prefixLength);

}  // namespace RezIru
