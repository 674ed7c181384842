#include "repair/profile_folder.h"

#include <windows.h>
#include <shlobj.h>

namespace {

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
  std::wstring folder(path);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

// True when path lies strictly below folder.
bool IsBelow(const std::wstring& path, const std::wstring& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path[folder.size()] == L'\\' &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), static_cast<int>(folder.size()),
                        folder.c_str(), static_cast<int>(folder.size())) == CSTR_EQUAL;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CreateFolderInProfile(const std::wstring& folder) {
  std::wstring profile = ShellFolder(CSIDL_PROFILE), appData = ShellFolder(CSIDL_APPDATA);
  std::wstring base = IsBelow(appData, profile) ? profile : appData;
  if (!IsBelow(folder, base) || !IsFolder(base) || folder.find(L"\\..") != std::wstring::npos) return false;
  for (size_t end = folder.find(L'\\', base.size() + 1);; end = folder.find(L'\\', end + 1)) {
    std::wstring part = folder.substr(0, end);
    if (!CreateDirectoryW(part.c_str(), nullptr) && !(GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(part)))
      return false;
    if (end == std::wstring::npos || end + 1 >= folder.size()) return true;
  }
}
