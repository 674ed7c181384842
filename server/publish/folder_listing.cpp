/*
 * Builds the sorted list of files a folder manifest will name, either by walking the whole folder
 * or by checking a given list of names. It gathers every reason the folder cannot be signed
 * instead of stopping at the first. Both entry points refuse a folder path that is a symbolic link
 * or not a directory, and filter names through the manifest's own name check. Both then share the
 * same tail: sort byte-wise, look for names equal ignoring ASCII case, and check the count against
 * the manifest limit.
 */
#include "server/publish/folder_listing.h"

#include "support/trust/folder_manifest.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace tessaro::publish {
namespace {

namespace fs = std::filesystem;

// True when any component of the relative path starts with '.', e.g. "a/.stage/b" or ".forbidden";
// an empty component never counts.
bool Hidden(const fs::path& relative)
{
    for (const fs::path& part : relative) {
        const std::string text = part.string();
        if (!text.empty() && text[0] == '.')
            return true;
    }
    return false;
}

// Folds only A-Z, so names that differ only in non-ASCII bytes are never reported as equal
// ignoring case.
std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Keys each name by its lowered form, and the first name seen keeps the slot. A later identical
// name is reported as named twice; a later case variant, e.g. "Readme.txt" after "README.txt" in
// byte order, is reported as equal ignoring case. Clashing names are reported but stay in the
// listing.
void CheckCaseCollisions(FolderListing& listing)
{
    std::map<std::string, std::string> byLower;
    for (const std::string& name : listing.names) {
        const auto [it, inserted] = byLower.emplace(LowerAscii(name), name);
        if (!inserted && it->second == name)
            listing.problems.push_back(name + ": named twice");
        else if (!inserted)
            listing.problems.push_back(name + ": the same name as " + it->second + " ignoring case");
    }
}

// Counts only the names that survived filtering, so names refused for other reasons do not count
// toward the limit.
void CheckCount(const std::string& folder, FolderListing& listing)
{
    if (listing.names.size() > RezIru::kFolderManifestMaxEntries) {
        listing.problems.push_back(folder + ": " + std::to_string(listing.names.size()) +
                                   " files; a manifest lists at most " +
                                   std::to_string(RezIru::kFolderManifestMaxEntries));
    }
}

// Empty when `name` below `root` is a regular file reached without a symbolic link, else the problem.
std::string NamedFileProblem(const fs::path& root, const std::string& name)
{
    // Walks the path one component at a time with symlink_status, so a link anywhere on the way is
    // refused, not only at the end. The error code is not checked because a failed status reads as
    // not existing.
    fs::path path = root;
    const fs::path relative(name);
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        path /= *part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (!fs::exists(status))
            return name + ": no such file";
        if (fs::is_symlink(status))
            return name + ": a symbolic link on its way; links are never published";
        // Every component but the last must be a folder and the last a regular file: for
        // "x64/a.dll", x64 must be a directory and a.dll must be regular.
        const bool last = std::next(part) == relative.end();
        if (last && !fs::is_regular_file(status))
            return name + ": not a regular file";
        if (!last && !fs::is_directory(status))
            return name + ": " + path.lexically_relative(root).generic_string() + " is not a folder";
    }
    return {};
}

} // namespace

FolderListing ListNamedFiles(const std::string& folder, const std::vector<std::string>& names,
                             const std::set<std::string>& coming)
{
    FolderListing listing;
    std::error_code ec;
    // symlink_status is used, so a folder given through a link is refused as not a folder.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        listing.problems.push_back(folder + ": not a folder");
        return listing;
    }
    // An empty list is a problem, yet the count checks below still run so every problem is
    // gathered.
    if (names.empty())
        listing.problems.push_back("no file named");
    for (const std::string& name : names) {
        std::string problem;
        // Only the first failing check is reported for each name. Names in coming skip the
        // filesystem check entirely because they need not exist yet.
        if (const auto error = RezIru::CheckFolderManifestName(name); error != RezIru::FolderManifestError::kNone)
            problem = "\"" + name + "\": a name a manifest cannot hold (" + RezIru::FolderManifestErrorName(error) + ")";
        else if (Hidden(fs::path(name)) || name == kManifestFile || name == kSignatureFile)
            problem = name + ": never served, so never listed";
        else if (coming.count(name) == 0)
            problem = NamedFileProblem(folder, name);
        if (problem.empty())
            listing.names.push_back(name);
        else
            listing.problems.push_back(problem);
    }
    // Sorting comes before the collision check, so of two clashing names the one sorting later,
    // lower case after upper case, is the one reported.
    std::sort(listing.names.begin(), listing.names.end());
    CheckCaseCollisions(listing);
    CheckCount(folder, listing);
    return listing;
}

FolderListing ListFolder(const std::string& folder)
{
    FolderListing listing;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        listing.problems.push_back(folder + ": not a folder");
        return listing;
    }
    const fs::path root(folder);
    // An error opening the walk skips the loop and is reported after it.
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(root);
        const std::string name = relative.generic_string();
        // A hidden entry is skipped, and a hidden folder is not descended into.
        if (Hidden(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        // A status error ends the walk; it is then reported once below.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        // Links to folders are not descended into either, since the iterator was not asked to
        // follow them.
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
    CheckCount(folder, listing);
    return listing;
}

} // namespace tessaro::publish
