// What a signed folder holds: every regular file below it, by the name its manifest gives it.
#pragma once

#include <set>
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

// Only the named files of `folder` ('/'-separated names); the rest of the folder plays no part. Problems: a name a
// manifest cannot hold, one the server never serves (a component starting with '.', the manifest and its
// signature), a name given twice or equal to another ignoring case, one that is missing, a symbolic link on its
// way or a file that is not regular, more names than a manifest may list, no name at all. Names in `coming` are
// about to be written and need not be there yet.
FolderListing ListNamedFiles(const std::string& folder, const std::vector<std::string>& names,
                             const std::set<std::string>& coming = {});

} // namespace tessaro::publish
