// A file of one name in System32 and, on 64-bit Windows, a different one in SysWOW64: which of the two an
// operation reached shows whether it went through the file-system redirector. Both go when the object does.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/tests/registry_files_win.h"
#include "engine/tests/system_bitness_win.h"

namespace engine_test {

class SystemFolderTwins {
public:
  SystemFolderTwins(const std::wstring& fileName, std::vector<BYTE> real, std::vector<BYTE> twin)
      : realBytes(std::move(real)), twinBytes(std::move(twin)) {
    wchar_t system[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    path = std::wstring(system) + L"\\" + fileName;
    if (On64BitWindows()) m_twin = SysWow64Folder() + L"\\" + fileName;
    RealSystemFolder unredirected;
    written = WriteFileBytes(path, realBytes) && (m_twin.empty() || WriteFileBytes(m_twin, twinBytes));
  }
  ~SystemFolderTwins() {
    RealSystemFolder unredirected;
    if (!path.empty()) DeleteFileW(path.c_str());
    if (!m_twin.empty()) DeleteFileW(m_twin.c_str());
  }
  SystemFolderTwins(const SystemFolderTwins&) = delete;
  SystemFolderTwins& operator=(const SystemFolderTwins&) = delete;

  bool HasTwin() const { return !m_twin.empty(); }
  // System32's own file, read unredirected; exists false when it is gone.
  std::vector<BYTE> Real(bool* exists = nullptr) const {
    RealSystemFolder unredirected;
    return ReadFileBytes(path, exists);
  }
  std::vector<BYTE> Twin() const { return ReadFileBytes(m_twin); }

  const std::vector<BYTE> realBytes, twinBytes;
  std::wstring path;  // "<System32>\<name>" as a program names it
  bool written = false;

private:
  std::wstring m_twin;  // "" on 32-bit Windows
};

}  // namespace engine_test
