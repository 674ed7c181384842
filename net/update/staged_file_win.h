// A new file with a unique name in a given folder, deleted when the owner goes unless it was moved away: where a
// download or a copy lands before it is checked and moved in, and where a replaced file waits until the new
// set stands.
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

class StagedFile {
public:
  // Creates an empty file "tsr*.tmp" in `folder` (no trailing backslash needed); Path() is empty on failure.
  explicit StagedFile(const std::wstring& folder) {
    wchar_t path[MAX_PATH];
    if (GetTempFileNameW(folder.c_str(), L"tsr", 0, path) != 0) m_path = path;
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() {
    if (!m_path.empty()) DeleteFileW(m_path.c_str());  // fails harmlessly once the file was moved away
  }

  explicit operator bool() const { return !m_path.empty(); }
  // The file stays where it is (a move scheduled for the next start still needs it).
  void Keep() { m_path.clear(); }
  const std::wstring& Path() const { return m_path; }

private:
  std::wstring m_path;
};

// The folder part of a path (up to its last backslash, without it).
inline std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace RezIru
