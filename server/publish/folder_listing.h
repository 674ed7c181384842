// What a signed folder holds: every regular file below it, by the name its manifest gives it.
#pragma once

#include <string>
#include <vector>

namespace tessaro::publish {

constexpr char kManifestFile[] = "manifest.txt";
constexpr char kSignatureFile[] = "manifest.sig";

struct FolderListing {
    std::vector<std::string> names;    // '/'-separated, sorted byte-wise
    std::vector<std::string> problems; // one line each; a folder with problems cannot be signed as it is
};

// Lists the regular files below `folder`, except its own manifest.txt and manifest.sig and every name with a
// component that starts with '.' (the server never serves those: its .forbidden lists, this tool's stages).
// Problems: symbolic links (never followed), other non-regular files, names a manifest cannot hold, names
// equal ignoring case, more files than a manifest may list, an unreadable folder.
FolderListing ListFolder(const std::string& folder);

} // namespace tessaro::publish
