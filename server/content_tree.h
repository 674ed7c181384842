// One role's content folder: resolves decoded path segments to an open regular file, matching names without
// regard to ASCII case as the Windows-hosted original did, and honouring the folder's ".forbidden" lists.
#pragma once

#include "server/unique_fd.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaro::vendor {

enum class LookupStatus { Found, NotFound, Forbidden };

struct LookupResult {
    LookupStatus status = LookupStatus::NotFound;
    UniqueFd file;      // open for reading when Found
    struct stat info{}; // of the file when Found
    std::string name;   // its name as stored, when Found
};

class ContentTree {
public:
    // An unreadable or missing root serves nothing (every lookup is NotFound).
    explicit ContentTree(const std::string& root);
    ContentTree(const ContentTree&) = delete;
    ContentTree& operator=(const ContentTree&) = delete;
    ~ContentTree();

    bool available() const { return static_cast<bool>(root_); }

    // Segments come from ParseRequestTarget: none is empty, ".", ".." or holds '/'.
    // A folder stands for its "index.html".
    LookupResult Resolve(const std::vector<std::string>& segments) const;

private:
    struct FolderIndex;
    std::shared_ptr<const FolderIndex> IndexOf(int folderFd) const;

    UniqueFd root_;
    mutable std::mutex mutex_;
    // Keyed by (device, inode) of the folder.
    mutable std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const FolderIndex>> cache_;
};

} // namespace tessaro::vendor
