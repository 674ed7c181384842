// Publishes synthetic online-game content into a vendor-server content folder: the version list, each version's
// file list, the clean copies by MD5 and the signed manifest of the two kinds of list; optionally each version's
// files as installed, for tests and the demo to lay a game out on a machine. Everything is checked and made before
// the first file is put in place, so a refusal leaves the content folder as it was.
#pragma once

#include "server/publish/rsa_key.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaro::publish {

constexpr char kGamesUrlFolder[] = "/wfile/common/";
constexpr char kGamesFolder[] = "file/wfile/common";

struct GamesRequest {
    std::string content;                  // the content folder
    std::string source;                   // the description (game_source.h)
    std::optional<std::string> installed; // OUT: OUT/<version id>/<path> for every version's files
};

struct GamesResult {
    size_t versionCount = 0;
    size_t fileCount = 0; // list entries over all versions
    size_t copyCount = 0; // distinct clean copies
    uint64_t serial = 0;
};

bool PublishGames(const GamesRequest& request, const RsaKey& key, GamesResult& result, std::string& error);

} // namespace tessaro::publish
