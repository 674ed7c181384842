// One file of an online game as the repair handles it: a cf.xml entry in wide text, and the path rules that keep
// every file it touches inside the game's folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "config_fix/game_lists.h"

namespace gamefix {

enum GameId : int { kCrossfire = 10001, kCsol = 10002, kDnf = 10003 };

struct GameFile {
  std::wstring name, fullPath, md5;  // fullPath: below the game folder, starting with a backslash
  int64_t size = 0;
  std::wstring version, company, description, iatHash, iatExHash, dirHash;
};

// The list's bytes are text in the ANSI code page.
std::wstring FromAnsi(std::string_view text);
GameFile WidenEntry(const FileEntry& entry);

// `folder` as a game folder: an absolute path of an existing folder, trailing backslashes removed; empty when it
// is none (an empty or relative name would mean the current drive or folder).
std::wstring UsableGameFolder(const std::wstring& folder);

// The full path of `relative` (a list entry's path) below `folder`, resolved by GetFullPathNameW; false when it
// resolves outside the folder.
bool ResolveInside(const std::wstring& folder, const std::wstring& relative, std::wstring* path);

std::wstring LowerCase(std::wstring text);

// Appends `format` with the file name (its one %s) to the Tools.log text, in the ANSI code page.
void AppendFileLine(const wchar_t* format, const std::wstring& name);

}  // namespace gamefix
