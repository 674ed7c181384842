// The programs and libraries below a game's folder with the MD5 of each.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace gamefix {

struct ScannedFile {
  std::wstring fullPath;
  std::wstring md5;  // 32 lower-case hexadecimal digits
};

// Every file below `folder` (recursively; folders that are links are not entered) whose path holds ".exe",
// ".EXE", ".dll" or ".DLL", with its MD5; a file that cannot be read is left out. Fails only when the folder
// itself cannot be listed.
HRESULT ScanGameFolder(const std::wstring& folder, std::vector<ScannedFile>* out);

}  // namespace gamefix
