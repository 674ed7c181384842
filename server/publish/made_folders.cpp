/*
 * Makes the folders a staged file needs. Unless Keep was called, it removes the folders it made
 * when the MadeFolders object is destroyed.
 */
#include "server/publish/made_folders.h"

#include "server/publish/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tessaro::publish {

constexpr mode_t kFolderMode = 0755;

MadeFolders::~MadeFolders()
{
    if (keep_)
        return;
    // Folders go newest first, so a child is removed before its parent. rmdir removes only empty
    // folders, and its failures are ignored.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        ::rmdir(it->c_str());
}

bool MadeFolders::Make(const std::string& root, const std::string& name, std::string& error)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string folder = root + "/" + name.substr(0, slash);
        // For "a/b/c.txt" this makes root/a, then root/a/b. A folder that is already there is
        // accepted but not recorded, so it is never removed.
        if (::mkdir(folder.c_str(), kFolderMode) == 0) {
            made_.push_back(folder);
        } else if (errno != EEXIST) {
            error = ErrnoText("cannot make " + folder);
            return false;
        }
    }
    return true;
}

bool MakeFolderPath(const std::string& path, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        error = "cannot make " + path + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace tessaro::publish
