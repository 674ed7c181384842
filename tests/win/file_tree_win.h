// Test helpers: the files below a folder, as paths relative to it, and the files directly in one; sorted.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test {

inline void CollectFiles(const std::wstring& folder, const std::wstring& relative, std::vector<std::wstring>* files) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) CollectFiles(folder + L"\\" + name, path, files);
    else files->push_back(path);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

inline std::vector<std::wstring> FilesBelow(const std::wstring& folder) {
  std::vector<std::wstring> files;
  CollectFiles(folder, L"", &files);
  std::sort(files.begin(), files.end());
  return files;
}

// The names of the files directly in a folder (not below), sorted; empty when there is no folder.
inline std::vector<std::wstring> FileNamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test
