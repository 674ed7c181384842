#include "support/path_win.h"

#include <shlobj.h>
#include <winnetwk.h>

#include <vector>

#include "support/win/result_win.h"

namespace RezIru {
namespace {

// Windows reports lengths with the terminating NUL; "\\?\" and the NUL make 32767 into 32771.
constexpr DWORD kMaxNeededCount = 32771;

// Runs a "needed length" API twice: once for the length, once into a buffer of that length. countsNul: the
// API's success result counts the terminating NUL (ExpandEnvironmentStringsW) rather than leaving it out.
template <typename Query>
HRESULT QueryPath(std::wstring& path, bool countsNul, Query query) {
  DWORD needed = query(nullptr, 0);
  if (needed == 0) return LastErrorResult();
  if (needed > kMaxNeededCount) return E_UNEXPECTED;
  std::vector<wchar_t> buffer(needed);
  DWORD written = query(buffer.data(), needed);
  if (written == 0) return LastErrorResult();
  if (countsNul) --written;
  if (written >= needed) return E_UNEXPECTED;  // grew between the two calls
  path.assign(buffer.data(), written);
  return S_OK;
}

bool SpecialFolder(int csidl, std::wstring* folder) {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE) || !buffer[0]) return false;
  buffer[MAX_PATH] = L'\0';
  folder->assign(buffer);
  return true;
}

// A UNC path naming exactly a server and a share (with or without the long prefix).
bool IsServerAndShare(const wchar_t* path) {
  if (!IsUncPath(path) || !IsRootPath(path)) return false;
  const wchar_t* slash = wcschr(SkipLongPrefix(path), L'\\');
  return slash && slash[1];
}

}  // namespace

bool FileExists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const wchar_t* path) {
  if (IsUncPath(path) && IsRootPath(path) && !IsServerAndShare(path)) return false;  // a server alone
  if (IsServerAndShare(path)) {
    // The provider answers in a 1024-byte buffer; what it writes there is its business, we read only the fields.
    alignas(NETRESOURCEW) BYTE buffer[1024] = {};
    NETRESOURCEW request = {};
    request.dwScope = RESOURCE_GLOBALNET;
    request.lpRemoteName = const_cast<wchar_t*>(path);
    DWORD size = sizeof buffer;
    wchar_t* system = nullptr;
    if (WNetGetResourceInformationW(&request, buffer, &size, &system) == NO_ERROR) {
      const NETRESOURCEW* info = reinterpret_cast<const NETRESOURCEW*>(buffer);
      if (info->dwDisplayType == RESOURCEDISPLAYTYPE_SHARE)
        return info->dwType == RESOURCETYPE_ANY || info->dwType == RESOURCETYPE_DISK;
      if (info->dwDisplayType != 0) return false;
    }
  }
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT GetFullPath(std::wstring& path) {
  const std::wstring source = path;
  return QueryPath(path, false, [&](wchar_t* buffer, DWORD count) {
    return GetFullPathNameW(source.c_str(), count, buffer, nullptr);
  });
}

HRESULT GetLongPath(std::wstring& path) {
  const std::wstring source = path;
  return QueryPath(path, false, [&](wchar_t* buffer, DWORD count) {
    return GetLongPathNameW(source.c_str(), buffer, count);
  });
}

bool ExpandEnvironment(std::wstring& path) {
  const std::wstring source = path;
  return SUCCEEDED(QueryPath(path, true, [&](wchar_t* buffer, DWORD count) {
    return ExpandEnvironmentStringsW(source.c_str(), buffer, count);
  }));
}

bool MapKernelPrefix(std::wstring& path, unsigned rules) {
  size_t prefixLength = 0;
  KernelPrefixRule rule = MatchKernelPrefix(path, rules, &prefixLength);
  if (!rule) return false;
  std::wstring folder;
  if (rule == kSystem32Prefix || rule == kSystemRootPrefix) {
    if (!SpecialFolder(rule == kSystem32Prefix ? CSIDL_SYSTEM : CSIDL_WINDOWS, &folder)) return false;
    folder += L'\\';
  }
  if (folder.size() + path.size() - prefixLength > kMaxPathCount) return false;
  path.replace(0, prefixLength, folder);
  return true;
}

void ToLongPathForm(std::wstring& path) {
  if (!HasLongPrefix(path.c_str()) && !IsUncPath(path.c_str())) GetLongPath(path);  // unchanged on failure
  AddLongPrefix(path);
}

void NormalizePath(std::wstring& path) {
  if (path.empty()) return;
  ExpandEnvironment(path);
  MapKernelPrefix(path);
  if (path.find(L'~') != std::wstring::npos) GetLongPath(path);
  ToLongPathForm(path);
  LowerAsciiLetters(path);
}

}  // namespace RezIru
