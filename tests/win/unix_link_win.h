// Test helper: a Unix symbolic link inside the prefix, which Wine shows as a reparse point. Wine 8 cannot make
// one from Windows code (CreateSymbolicLinkW does nothing, FSCTL_SET_REPARSE_POINT is refused) nor remove or
// rename one without following it to its target, so /bin/ln and /bin/rm do both, started through Z:. Such a
// process has no handle to wait on: its effect is polled for.
#pragma once

#include <windows.h>

#include <string>

namespace test {

// The Unix path of a Windows path, through Wine's own export; "" outside Wine.
inline std::wstring UnixPath(const std::wstring& path) {
  using Fn = char*(CDECL*)(const wchar_t*);
  auto toUnix = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
  if (!unix) return L"";
  wchar_t wide[2048];
  int n = MultiByteToWideChar(CP_UTF8, 0, unix, -1, wide, 2048);
  HeapFree(GetProcessHeap(), 0, unix);
  return n > 0 ? std::wstring(wide) : L"";
}

inline bool RunUnixTool(const wchar_t* tool, const std::wstring& arguments) {
  std::wstring command = std::wstring(L"Z:\\bin\\") + tool + L" " + arguments;
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW((std::wstring(L"Z:\\bin\\") + tool).c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

template <typename Done>
bool WaitFor(Done done) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 15000; Sleep(10))
    if (done()) return true;
  return false;
}

// A symbolic link at `link` to `target` (an existing file or folder) for the life of the object.
class UnixLink {
public:
  UnixLink(const std::wstring& target, const std::wstring& link) : m_link(link) {
    std::wstring from = UnixPath(target), to = UnixPath(link);
    m_made = !from.empty() && !to.empty() && RunUnixTool(L"ln", L"-s \"" + from + L"\" \"" + to + L"\"") &&
             WaitFor([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
  }
  UnixLink(const UnixLink&) = delete;
  UnixLink& operator=(const UnixLink&) = delete;
  ~UnixLink() {
    // Removed by Unix: RemoveDirectoryW and MoveFileExW on the link act on its target under Wine 8.
    if (m_made && RunUnixTool(L"rm", L"-f \"" + UnixPath(m_link) + L"\""))
      WaitFor([&] { return GetFileAttributesW(m_link.c_str()) == INVALID_FILE_ATTRIBUTES; });
  }
  bool Made() const { return m_made; }

private:
  std::wstring m_link;
  bool m_made = false;
};

// Whether the platform opens a link itself when asked to (FILE_FLAG_OPEN_REPARSE_POINT); Wine 8 follows it.
inline bool PlatformOpensLinkItself(const std::wstring& link) {
  HANDLE h = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  bool itself = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  CloseHandle(h);
  return itself;
}

}  // namespace test

