// The description of synthetic online-game content the tests and the demo publish (tests/content/games.txt):
// versions of games, each with its list folder and the files of its list, whose bytes are made from a seed.
// Never real game files.
//
// ASCII text, LF line ends; blank lines and lines starting with '#' are skipped. Fields are separated by one or
// more spaces; the path is the rest of its line.
//
//   version GAME-ID VERSION-ID LIST-FOLDER
//   file SIZE SEED PATH
//
// A `file` line belongs to the `version` line above it. GAME-ID: a decimal number (10001 crossfire, 10002 csol,
// 10003 DNF). VERSION-ID: what the game reports as installed, [A-Za-z0-9._-]+ (it also names a folder of the
// installed output), unique. LIST-FOLDER: [A-Za-z0-9._-]+, not "." or "..", unique ignoring case, never "crfile"
// or "DX" (other content's folders), a name the common folder holds already or 32 hex digits (a clean copy's). SIZE: decimal bytes, at most
// 2^31-1. SEED: any word; the same seed and size give the same bytes. PATH: below the game folder, starting with
// '\', components separated by '\' (see CheckGamePath), unique ignoring case within its version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::publish {

struct GameFile {
    std::string path; // "\bin\cshell.dll"
    uint32_t size = 0;
    std::string seed;
};

struct GameVersion {
    uint32_t gameId = 0;
    std::string versionId;
    std::string listFolder;
    std::vector<GameFile> files;
};

// Parses and checks the whole text; on a refusal `error` names the line and the rule and `out` is untouched.
bool ParseGameSource(const std::string& text, std::vector<GameVersion>& out, std::string& error);

// Empty when `path` is a list path the client can take as it is, else the rule it breaks: starts with '\';
// components non-empty, not "." or "..", not ending in '.' or a space, not a DOS device name before their first
// '.'; printable ASCII without ':', '/', '*', '?', '"', '<', '>', '|', tab or two spaces in a row (XML readers
// condense runs of blanks).
std::string CheckGamePath(const std::string& path);

} // namespace tessaro::publish
