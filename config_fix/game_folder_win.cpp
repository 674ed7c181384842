/*
 * Finds a game's install folder through the shell's MuiCache key, whose value names are full paths
 * of recently run programs. For crossfire and csol, FindGameFolder looks in each program's folder
 * for one of the game's marker executables and takes the first folder that UsableGameFolder
 * accepts. For DNF, the list only needs to name a drive path; the folder then comes from DNF's own
 * "Path" registry value. The result is empty when nothing matches or the cache key cannot be
 * opened.
 */
#include "config_fix/game_folder_win.h"

#include <windows.h>

#include <vector>

#include "config_fix/game_file_win.h"
#include "repair/reg_key_helper_win.h"

namespace gamefix {

namespace {

// The recently run programs: the shell's cache of their display names, keyed by full path.
bool OpenRecentPrograms(CRegKeyHepler& key) {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  // Major version 6 and later read the cache from the Local Settings path under HKEY_CLASSES_ROOT;
  // earlier versions read it from ShellNoRoam.
  GetVersionExW(&info);
  const LONG result =
      info.dwMajorVersion >= 6
          ? key.Open(HKEY_CLASSES_ROOT, L"Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache", KEY_READ)
          : key.Open(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache", KEY_READ);
  return result == ERROR_SUCCESS;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The programs whose folder marks the game, in the order they are tried.
std::vector<const wchar_t*> MarkerPrograms(int gameId) {
  if (gameId == kCrossfire) return {L"crossfire.exe"};
  if (gameId == kCsol) return {L"csobanner.exe", L"csolauncher.exe", L"cstrike-online.exe"};
  // DNF and unknown ids get no markers. For an unknown id, no folder ever matches, so the search
  // runs to the end and returns empty.
  return {};
}

// DNF's own "Path"; empty when its key is missing or the value names no usable folder.
std::wstring DnfFolder(bool* keyOpened) {
  CRegKeyHepler key;
  *keyOpened = key.Open(HKEY_CURRENT_USER, L"Software\\Tencent\\DNF", KEY_READ) == ERROR_SUCCESS;
  std::wstring path;
  if (*keyOpened) key.QueryStringValue(L"Path", path);
  return UsableGameFolder(path);
}

}  // namespace

std::wstring FindGameFolder(int gameId) {
  CRegKeyHepler key;
  if (!OpenRecentPrograms(key)) return std::wstring();
  const std::vector<const wchar_t*> markers = MarkerPrograms(gameId);
  // Registry value names hold at most 16383 characters, so this buffer fits any of them.
  std::vector<wchar_t> name(16384);
  std::wstring found;
  for (DWORD index = 0;; ++index) {
    // RegEnumValueW overwrites `length` with the name's length, so it is reset on each pass.
    DWORD length = static_cast<DWORD>(name.size());
    const LONG result = RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    // A name too long for the buffer is skipped, and the index still advances. Any other error,
    // including the end of the list, stops the loop.
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) break;
    const std::wstring program(name.data(), length);
    // Only drive-letter paths such as "C:\..." are considered; every other value name is passed
    // over.
    if (program.size() < 3 || program[1] != L':' || program[2] != L'\\') continue;
    if (gameId == kDnf) {
      bool keyOpened = false;
      // Once DNF's key opens, its answer is final, even when empty. While it fails to open, each
      // later drive path retries it.
      found = DnfFolder(&keyOpened);
      if (keyOpened) break;
      continue;
    }
    // The folder keeps its trailing backslash so a marker can be appended directly:
    // "C:\Games\CF\crossfire.exe" gives "c:\games\cf\".
    const std::wstring folder = LowerCase(program.substr(0, program.find_last_of(L'\\') + 1));
    for (const wchar_t* marker : markers) {
      if (FileExists(folder + marker)) {
        found = UsableGameFolder(folder);
        break;
      }
    }
    // The first marker hit ends the search unless UsableGameFolder refused that folder.
    if (!found.empty()) break;
  }
  return found;
}

}  // namespace gamefix
