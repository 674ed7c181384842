#include "server/publish/folder_listing.h"

#include "support/trust/folder_manifest.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace tessaro::publish {
namespace {

namespace fs = std::filesystem;

bool Hidden(const fs::path& relative)
{
    for (const fs::path& part : relative) {
        const std::string text = part.string();
        if (!text.empty() && text[0] == '.')
            return true;
    }
    return false;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

void CheckCaseCollisions(FolderListing& listing)
{
    std::map<std::string, std::string> byLower;
    for (const std::string& name : listing.names) {
        const auto [it, inserted] = byLower.emplace(LowerAscii(name), name);
        if (!inserted)
            listing.problems.push_back(name + ": the same name as " + it->second + " ignoring case");
    }
}

} // namespace

FolderListing ListFolder(const std::string& folder)
{
    FolderListing listing;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        listing.problems.push_back(folder + ": not a folder");
        return listing;
    }
    const fs::path root(folder);
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(root);
        const std::string name = relative.generic_string();
        if (Hidden(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        if (fs::is_symlink(status)) {
            listing.problems.push_back(name + ": a symbolic link; links are never published");
        } else if (fs::is_directory(status)) {
            continue;
        } else if (!fs::is_regular_file(status)) {
            listing.problems.push_back(name + ": not a regular file");
        } else if (name == kManifestFile || name == kSignatureFile) {
            continue;
        } else if (const auto error = RezIru::CheckFolderManifestName(name);
                   error != RezIru::FolderManifestError::kNone) {
            listing.problems.push_back(name + ": a name a manifest cannot hold (" +
                                       RezIru::FolderManifestErrorName(error) + ")");
        } else {
            listing.names.push_back(name);
        }
    }
    if (ec)
        listing.problems.push_back(folder + ": cannot be listed: " + ec.message());
    std::sort(listing.names.begin(), listing.names.end());
    CheckCaseCollisions(listing);
    if (listing.names.size() > RezIru::kFolderManifestMaxEntries) {
        listing.problems.push_back(folder + ": " + std::to_string(listing.names.size()) +
                                   " files; a manifest lists at most " +
                                   std::to_string(RezIru::kFolderManifestMaxEntries));
    }
    return listing;
}

} // namespace tessaro::publish
