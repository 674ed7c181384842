/*
 * Text-only helpers for Windows path strings: they classify a path as long-prefixed, UNC or
 * rooted, find its last component, and cut, join or rewrite it in place without touching the file
 * system. RootLength serves both RemoveFileSpec and StripToRoot, and the checks go through
 * SkipLongPrefix, so a path is judged the same with or without \\?\.
 */
#include "support/path_forms.h"

#include <cstring>

namespace RezIru {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// True when text starts with prefix, ASCII letters compared without case.
bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (!*text || LowerAscii(*text) != LowerAscii(*prefix)) return false;
  }
  return true;
}

// Case-sensitive; a text that ends early stops the loop because its NUL differs from the prefix
// character.
bool StartsWithExactly(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

const wchar_t kLongPrefix[] = L"\\\\?\\";

// Length of the part of path that RemoveFileSpec and StripToRoot keep: the long prefix, then a UNC server and
// share, a drive ("C:" or "C:\") or a leading backslash. *proper tells whether that part is a root of its own.
size_t RootLength(const std::wstring& path, bool* proper) {
  const wchar_t* p = path.c_str();
  const wchar_t* rest = SkipLongPrefix(p);
  size_t start = static_cast<size_t>(rest - p);
  *proper = true;
  // Example: for \\server\share\dir, start is 2, the first backslash is at 8 and the second at 14,
  // so the root is \\server\share; without a second backslash the whole path is root.
  if (IsUncPath(p)) {
    // Server, then share: stop at the backslash after the share.
    size_t slash = path.find(L'\\', start);
    if (slash == std::wstring::npos) return path.size();
    size_t second = path.find(L'\\', slash + 1);
    return second == std::wstring::npos ? path.size() : second;
  }
  // A drive with a backslash is a proper root of three characters; C:foo keeps only C: and is
  // marked not proper, which StripToRoot refuses.
  if (IsAsciiLetter(rest[0]) && rest[1] == L':') {
    if (rest[2] == L'\\') return start + 3;
    *proper = false;
    return start + 2;
  }
  if (rest[0] == L'\\') return start + 1;
  *proper = false;
  return start;
}

}  // namespace

bool HasLongPrefix(const wchar_t* path) { return StartsWithExactly(path, kLongPrefix); }

bool IsUncPath(const wchar_t* path) {
  if (HasLongPrefix(path)) return StartsWithNoCase(path + 4, L"UNC\\");
  return path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?';
}

const wchar_t* SkipLongPrefix(const wchar_t* path) {
  if (HasLongPrefix(path)) return StartsWithNoCase(path + 4, L"UNC\\") ? path + 8 : path + 4;
  return IsUncPath(path) ? path + 2 : path;
}

const wchar_t* FindFileName(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p) {
    if ((IsSeparator(*p) || *p == L':') && p[1] && !IsSeparator(p[1])) name = p + 1;
  }
  return name;
}

bool IsRootPath(const wchar_t* path) {
  if (path[0] == L'\\' && path[1] == L'\0') return true;
  const wchar_t* rest = SkipLongPrefix(path);
  if (IsUncPath(path)) {
    // A server, or a server and share: at most one backslash, and a server name.
    if (!*rest || *rest == L'\\') return false;
    const wchar_t* slash = std::wcschr(rest, L'\\');
    return !slash || !std::wcschr(slash + 1, L'\\');
  }
  return IsAsciiLetter(rest[0]) && rest[1] == L':' && rest[2] == L'\\' && rest[3] == L'\0';
}

bool RemoveFileSpec(std::wstring& path) {
  bool proper = false;
  size_t root = RootLength(path, &proper);
  if (path.size() <= root) return false;
  size_t last = path.find_last_of(L"\\/");
  // Example: C:\dir\f is cut to C:\dir, while C:\f, whose last backslash lies inside the root, is
  // cut to C:\.
  path.resize(last == std::wstring::npos || last < root ? root : last);
  return true;
}

bool StripToRoot(std::wstring& path) {
  bool proper = false;
  size_t root = RootLength(path, &proper);
  if (!proper || root == 0) return false;
  path.resize(root);
  return true;
}

void AppendPath(std::wstring& path, const wchar_t* name) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  while (*name == L'\\') ++name;
  // An empty path thus becomes a backslash and the name; an empty name leaves a trailing
  // backslash.
  path += L'\\';
  path += name;
}

void AddLongPrefix(std::wstring& path) {
  if (HasLongPrefix(path.c_str())) return;
  if (IsUncPath(path.c_str())) {
    // \\server\share becomes \\?\UNC\server\share: the two leading backslashes give way to the
    // whole prefix.
    path.replace(0, 2, L"\\\\?\\UNC\\");
    return;
  }
  path.insert(0, kLongPrefix);
}

void LowerAsciiLetters(std::wstring& path) {
  for (wchar_t& c : path) c = LowerAscii(c);
}

KernelPrefixRule MatchKernelPrefix(const std::wstring& path, unsigned rules, size_t* prefixLength) {
  static const struct {
    KernelPrefixRule rule;
    const wchar_t* prefix;
  } kRules[] = {
      {kSystem32Prefix, L"System32\\"},
      {kSystemRootPrefix, L"\\SystemRoot\\"},
      {kDevicePrefix, L"\\??\\"},
  };
  for (const auto& r : kRules) {
    // Rules are tried in table order, and the first one that the mask allows and that matches
    // wins.
    if ((rules & r.rule) && StartsWithNoCase(path.c_str(), r.prefix)) {
      *prefixLength = std::wcslen(r.prefix);
      return r.rule;
    }
  }
  *prefixLength = 0;
  return static_cast<KernelPrefixRule>(0);
}

}  // namespace RezIru
