/*
 * Finds the all-users application-data folder and creates a whole folder path one level at a time,
 * so each parent exists before its child.
 */
#include "support/win/folders_win.h"

#include <shlobj.h>

namespace RezIru {

std::wstring CommonAppDataFolder() {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) || !base[0])
    return std::wstring();
  std::wstring folder(base);
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

bool CreateFolderPath(const std::wstring& path) {
  // Searching from index 3 skips a drive root: for "C:\a\b" the levels made are "C:\a", then the
  // whole path.
  for (size_t i = path.find(L'\\', 3);; i = path.find(L'\\', i + 1)) {
    std::wstring part = path.substr(0, i);
    if (!part.empty() && !CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
    if (i == std::wstring::npos || i + 1 >= path.size()) return true;
  }
}

}  // namespace RezIru
