/*
 * Turns the library paths of catalog entries into full paths as the loader would find them, and
 * compares such paths. Each Windows query goes through Filled, which grows its buffer when the
 * call reports a larger size. ResolveProviderPath uses the folder chosen by CatalogSystemFolder in
 * two ways: to look up bare names, and to redirect paths that point into the native system folder.
 */
#include "repair/lsp/lsp_dll_path.h"

#include <windows.h>

namespace lsp {
namespace {

// Calls a "fill this buffer, or say how much is needed" function, with a retry limit.
template <typename Fill>
std::wstring Filled(Fill fill) {
  // The callback returns the characters copied, without the NUL, when they fit; when the buffer is
  // too small it returns the size needed; 0 means failure. Example: 300 returned for 260 slots
  // grows the buffer to 301, and the next call returns 299, which fits. After three attempts the
  // result is empty.
  std::wstring out(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD n = fill(&out[0], static_cast<DWORD>(out.size()));
    if (n == 0) return std::wstring();
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.assign(n + 1, L'\0');
  }
  return std::wstring();
}

std::wstring SystemFolder() {
  return Filled([](wchar_t* b, DWORD n) { return static_cast<DWORD>(GetSystemDirectoryW(b, n)); });
}

// GetSystemWow64DirectoryW fails on 32-bit Windows; looked up at run time like everything XP may lack.
std::wstring Wow64SystemFolder() {
  using Fn = UINT(WINAPI*)(LPWSTR, UINT);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  Fn fn = kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemWow64DirectoryW")))
                 : nullptr;
  // When kernel32 lacks the export this returns empty; on 32-bit Windows the call fails and Filled
  // also returns empty, so CatalogSystemFolder falls back to the system folder.
  if (!fn) return std::wstring();
  return Filled([fn](wchar_t* b, DWORD n) { return static_cast<DWORD>(fn(b, n)); });
}

std::wstring WindowsFolder() {
  return Filled([](wchar_t* b, DWORD n) { return static_cast<DWORD>(GetSystemWindowsDirectoryW(b, n)); });
}

std::wstring Expanded(const std::wstring& text) {
  std::wstring out = Filled([&text](wchar_t* b, DWORD n) {
    DWORD needed = ExpandEnvironmentStringsW(text.c_str(), b, n);
    // The count includes the terminating NUL.
    return needed == 0 ? 0 : (needed <= n ? needed - 1 : needed);
  });
  // A failed expansion keeps the text as it was.
  return out.empty() ? text : out;
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full = Filled([&path](wchar_t* b, DWORD n) { return GetFullPathNameW(path.c_str(), n, b, nullptr); });
  return full.empty() ? path : full;
}

// Only drive-rooted paths such as "C:\x" and UNC paths count as absolute; "\x" and "C:x" are
// looked up as bare names.
bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  // The character right after the folder must be a backslash, so a sibling folder whose name only
  // begins with the folder's name does not match.
  return !folder.empty() && path.size() > folder.size() && path[folder.size()] == L'\\' &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), static_cast<int>(folder.size()),
                        folder.c_str(), static_cast<int>(folder.size())) == CSTR_EQUAL;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::wstring CatalogSystemFolder(bool catalog64) {
  if (!catalog64) {
    std::wstring wow64 = Wow64SystemFolder();
    if (!wow64.empty()) return wow64;
  }
  return SystemFolder();
}

std::wstring ResolveProviderPath(const std::wstring& libraryPath, bool catalog64) {
  std::wstring path = Expanded(libraryPath);
  if (path.empty()) return path;
  const std::wstring catalogSystem = CatalogSystemFolder(catalog64);
  if (!IsAbsolute(path)) {
    std::wstring inSystem = FullPath(catalogSystem + L"\\" + path);
    std::wstring inWindows = FullPath(WindowsFolder() + L"\\" + path);
    // The Windows folder wins only when the file exists there and not in the system folder; when
    // it exists in neither, the system folder path is returned.
    return Exists(inSystem) || !Exists(inWindows) ? inSystem : inWindows;
  }
  path = FullPath(path);
  const std::wstring system = SystemFolder();
  // For example, in the 32-bit catalog on 64-bit Windows, a path under the native system folder is
  // rewritten under the WOW64 system folder, keeping the rest of the path.
  if (StartsWithFolder(path, system) && catalogSystem != system)
    path = catalogSystem + path.substr(system.size());
  return path;
}

std::wstring ResolveProviderPath(const std::string& ansiLibraryPath, bool catalog64) {
  std::wstring wide;
  if (!ansiLibraryPath.empty()) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansiLibraryPath.data(), static_cast<int>(ansiLibraryPath.size()), nullptr, 0);
    // If the conversion fails, wide stays empty and so does the result.
    if (n > 0) {
      wide.assign(static_cast<size_t>(n), L'\0');
      MultiByteToWideChar(CP_ACP, 0, ansiLibraryPath.data(), static_cast<int>(ansiLibraryPath.size()), &wide[0], n);
    }
  }
  return ResolveProviderPath(wide, catalog64);
}

bool SameProviderFile(const std::wstring& a, const std::wstring& b) {
  auto longForm = [](const std::wstring& p) {
    // GetLongPathNameW fails for a file that does not exist; the path is then compared as given.
    std::wstring l = Filled([&p](wchar_t* buf, DWORD n) { return GetLongPathNameW(p.c_str(), buf, n); });
    return l.empty() ? p : l;
  };
  std::wstring x = longForm(a), y = longForm(b);
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, x.c_str(), static_cast<int>(x.size()), y.c_str(),
                        static_cast<int>(y.size())) == CSTR_EQUAL;
}

// A length above 3 excludes a bare drive root such as "C:\".
bool IsDrivePath(const std::wstring& path) { return path.size() > 3 && path[1] == L':' && path[2] == L'\\'; }

}  // namespace lsp
