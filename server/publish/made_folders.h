// Folders made on the way to staged files, removed again (when still empty) unless the publication went through.
#pragma once

#include <string>
#include <vector>

namespace tessaro::publish {

class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders();

    // Makes every missing folder of '/'-separated `name` below `root` (not its last component).
    bool Make(const std::string& root, const std::string& name, std::string& error);
    void Keep() { keep_ = true; }

private:
    std::vector<std::string> made_;
    bool keep_ = false;
};

// Makes `path` and every folder above it that is missing (nothing is removed again).
bool MakeFolderPath(const std::string& path, std::string& error);

} // namespace tessaro::publish
