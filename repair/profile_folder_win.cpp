/*
 * Creates a folder path beneath an existing base one level at a time, accepting levels that
 * already exist as folders.
 */
#include "repair/profile_folder.h"

#include <windows.h>

namespace {

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CreateFolderBelow(const std::wstring& base, const std::wstring& relative) {
  if (base.empty() || relative.empty() || relative.find(L"..") != std::wstring::npos || !IsFolder(base))
    return false;
  const std::wstring folder = base + L"\\" + relative;
  // The search starts past base and its separator, so base is never created. For example, base
  // C:\a with relative b\c tries C:\a\b and then C:\a\b\c.
  for (size_t end = folder.find(L'\\', base.size() + 1);; end = folder.find(L'\\', end + 1)) {
    std::wstring part = folder.substr(0, end);
    if (!CreateDirectoryW(part.c_str(), nullptr) && !(GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(part)))
      return false;
    // A trailing separator also ends the loop, since the part before it was just created.
    if (end == std::wstring::npos || end + 1 >= folder.size()) return true;
  }
}
