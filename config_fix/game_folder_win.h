// Where an online game is installed: crossfire and csol by a program of theirs among the recently run programs,
// DNF by its own registry value once that list names any program on a drive.
#pragma once

#include <string>

namespace gamefix {

// The game's folder (absolute, existing, without a trailing backslash), or empty when it is not found.
std::wstring FindGameFolder(int gameId);

}  // namespace gamefix
