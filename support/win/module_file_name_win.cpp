#include "support/win/module_file_name_win.h"

#include <new>
#include <vector>

namespace RezIru {

std::wstring ModuleFileName(HMODULE module) {
  // The call cuts a long path to the buffer and says so only by filling it: grow until the path fits.
  DWORD capacity = MAX_PATH;
  std::vector<wchar_t> buffer;
  for (;;) {
    try {
      buffer.resize(capacity);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return std::wstring();
    }
    DWORD n = GetModuleFileNameW(module, buffer.data(), capacity);
    if (n == 0) return std::wstring();
    if (n < capacity) return std::wstring(buffer.data(), n);
    if (capacity > kMaxModulePathLength) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return std::wstring();
    }
    capacity = capacity * 2 > kMaxModulePathLength + 1 ? kMaxModulePathLength + 1 : capacity * 2;
  }
}

std::wstring FolderOfPath(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace RezIru
