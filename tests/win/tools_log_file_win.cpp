/*
 * Snapshots the all-users Tools.log when the keeper is built (its path, whether it existed, its
 * bytes) and puts it back when the keeper goes. Added returns only what was appended after that
 * snapshot. ToolsLogMessages turns a log body into its messages.
 */
#include "tests/win/tools_log_file_win.h"

#include <shlobj.h>

#include "tests/win/file_bytes_win.h"

namespace test {

ToolsLogKeeper::ToolsLogKeeper() {
  wchar_t common[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  m_path = std::wstring(common) + L"\\vornaTools\\Tools.log";
  m_existed = GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES;
  m_before = ReadFileBytes(m_path);
}

ToolsLogKeeper::~ToolsLogKeeper() {
  if (m_existed) {
    WriteFileBytes(m_path, m_before);
  } else {
    DeleteFileW(m_path.c_str());
    // RemoveDirectoryW fails on a folder that still holds other files, so those files are kept.
    RemoveDirectoryW(m_path.substr(0, m_path.rfind(L'\\')).c_str());  // its folder goes only when empty
  }
}

std::string ToolsLogKeeper::Added() const {
  const std::string after = ReadFileBytes(m_path);
  // When the old bytes are no longer a prefix of the file, it was rewritten, so nothing counts as
  // added.
  if (after.size() < m_before.size() || after.compare(0, m_before.size(), m_before) != 0) return std::string();
  return after.substr(m_before.size());
}

std::vector<std::wstring> ToolsLogMessages(const std::string& body) {
  std::vector<std::wstring> messages;
  if (body.empty()) return messages;
  int count = MultiByteToWideChar(CP_ACP, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, body.data(), static_cast<int>(body.size()), &text[0], count);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L" \r\n", start);
    // For a 20-character stamp followed by "hi \r\n", end - start is 22, which gives the message
    // "hi".
    if (end == std::wstring::npos || end - start < 20) {
      messages.push_back(L"<unexpected> " + text.substr(start));
      break;
    }
    std::wstring m = text.substr(start + 20, end - start - 20);
    while (!m.empty() && m.back() == L'\n') m.pop_back();
    messages.push_back(m);
    start = end + 3;
  }
  return messages;
}

}  // namespace test
