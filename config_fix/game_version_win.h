// The installed version of an online game: crossfire's version.dat, csol's HShield\bldinfo.ini, DNF's
// uninstall entry.
#pragma once

#include <string>

namespace gamefix {

// False when the game's own record of its version is missing or empty. DNF without an uninstall entry reads
// as an empty version (true), which no version list entry matches.
bool ReadInstalledVersion(int gameId, const std::wstring& folder, std::wstring* version);

}  // namespace gamefix
