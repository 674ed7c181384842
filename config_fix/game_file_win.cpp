/*
 * Converts cf.xml entries from the ANSI code page to wide text and holds the path rules applied
 * before a game file is touched. UsableGameFolder turns a candidate path into an absolute,
 * existing folder without a trailing backslash. ResolveInside joins a list entry's path to that
 * folder through GetFullPathNameW and refuses any result that is not below it, comparing through
 * LowerCase. AppendFileLine formats one line naming a file into the Tools.log text.
 */
#include "config_fix/game_file_win.h"

#include <cwchar>
#include <vector>

#include "support/win/tools_log_win.h"

namespace gamefix {

std::wstring FromAnsi(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  // With a null buffer the call only measures the output; the second call fills exactly that many
  // characters. Because the length is given explicitly, no terminating NUL is counted or written.
  const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  // A failed conversion yields an empty string, the same as empty input.
  if (count <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, &out[0], count);
  return out;
}

GameFile WidenEntry(const FileEntry& entry) {
  GameFile file;
  file.name = FromAnsi(entry.fileName);
  file.fullPath = FromAnsi(entry.fileFullPath);
  file.md5 = FromAnsi(entry.fileMd5);
  file.size = entry.fileSize;
  file.version = FromAnsi(entry.fileVersion);
  file.company = FromAnsi(entry.company);
  file.description = FromAnsi(entry.description);
  file.iatHash = FromAnsi(entry.iatHash);
  file.iatExHash = FromAnsi(entry.iatExHash);
  file.dirHash = FromAnsi(entry.dirHash);
  return file;
}

namespace {

std::wstring FullPath(const std::wstring& path) {
  // With no buffer, GetFullPathNameW returns the size needed including the terminating NUL.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD length = GetFullPathNameW(path.c_str(), needed + 1, buffer.data(), nullptr);
  // The second call returns the length without the NUL, so a value above `needed` means the buffer
  // fell short; the path is then refused rather than cut.
  if (length == 0 || length > needed) return std::wstring();
  return std::wstring(buffer.data(), length);
}

bool IsAbsolute(const std::wstring& path) {
  // A path counts only as "C:\..." or "\\server...". "C:", "C:game" and "\game" are relative to a
  // current drive or folder, and three leading backslashes are refused.
  const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
  const bool unc = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
  return drive || unc;
}

}  // namespace

std::wstring UsableGameFolder(const std::wstring& folder) {
  if (!IsAbsolute(folder)) return std::wstring();
  // FullPath resolves "." and ".." segments. Trimming then never goes below three characters, so
  // "C:\" survives it and is refused on the next line.
  std::wstring full = FullPath(folder);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.empty() || full.back() == L'\\') return std::wstring();  // a drive's root holds no game
  const DWORD attributes = GetFileAttributesW(full.c_str());
  // A missing path or a file rather than a folder is refused.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::wstring();
  return full;
}

bool ResolveInside(const std::wstring& folder, const std::wstring& relative, std::wstring* path) {
  // `folder` has no trailing backslash and `relative` starts with one, so they join with a single
  // separator. Any ".." is resolved here, before the prefix check.
  const std::wstring full = FullPath(folder + relative);
  const std::wstring prefix = LowerCase(folder + L"\\");
  // The prefix ends in a backslash: for folder "C:\CF", "\..\CFX\a.dll" resolves to
  // "c:\cfx\a.dll", which does not start with "c:\cf\", so it is refused. Requiring a longer
  // result also refuses the folder itself.
  if (full.size() <= prefix.size() || LowerCase(full.substr(0, prefix.size())) != prefix) return false;
  *path = full;
  return true;
}

std::wstring LowerCase(std::wstring text) {
  // CharLowerBuffW lowers in place by the system's rules, so non-ASCII letters compare too.
  if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

void AppendFileLine(const wchar_t* format, const std::wstring& name) {
  wchar_t line[1024];
  // _snwprintf writes no terminator when it truncates; the next line supplies one.
  _snwprintf(line, 1023, format, name.c_str());
  line[1023] = L'\0';
  AppendToolsLogWide(line, wcslen(line));
}

}  // namespace gamefix
