// Test helper: a fresh folder under the temporary folder, removed with everything in it when the object goes.
#pragma once

#include <windows.h>

#include <string>

namespace test {

// Deletes a folder and everything below it.
inline void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

class ScratchFolder {
public:
  // "<temp>\<prefix><process>_<counter>", empty and new.
  explicit ScratchFolder(const wchar_t* prefix = L"tessaro_test_") {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    m_folder = std::wstring(temp, n) + prefix + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(InterlockedIncrement(&counter));
    RemoveTree(m_folder);
    CreateDirectoryW(m_folder.c_str(), nullptr);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() { RemoveTree(m_folder); }

  std::wstring Path(const wchar_t* name) const { return m_folder + L"\\" + name; }
  const std::wstring& Folder() const { return m_folder; }  // without a trailing backslash

private:
  std::wstring m_folder;
};

}  // namespace test
