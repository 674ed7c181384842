// Signs a folder of the file server: copies new files in, lists every file, writes manifest.txt and manifest.sig.
// All or nothing: every copy, the manifest and its signature are staged first and put in place only when all of
// them are ready, so a refusal leaves the folder as it was.
#pragma once

#include "server/publish/rsa_key.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::publish {

struct FolderCopy {
    std::string name;                 // below the folder, '/'-separated ("x64/vplugeng.dll"); missing folders are made
    std::string source;               // a local file
    std::optional<std::string> bytes; // or these bytes
};

struct PublishRequest {
    std::string folder;              // the local folder
    std::string urlFolder;           // where it lies on the server, "/wfile/common/crfile/"
    std::optional<uint64_t> serial;  // default: the previous manifest's serial + 1, or 1
    std::vector<FolderCopy> copies;  // replace files of these names, or add them
    // When given, the manifest lists only these files (each there or among the copies) and the rest of the
    // folder plays no part; copies not named are written but not listed.
    std::optional<std::vector<std::string>> files;
};

struct PublishResult {
    uint64_t serial = 0;
    size_t fileCount = 0;
};

// The form a URL folder must have: leading and trailing '/', components a manifest name may hold.
bool CheckUrlFolder(const std::string& urlFolder, std::string& error);

bool PublishFolder(const PublishRequest& request, const RsaKey& key, PublishResult& result, std::string& error);

} // namespace tessaro::publish
