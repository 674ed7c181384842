// What the publishing tool's tests share: scratch folders, file bytes, the tool run in process, folder snapshots.
#pragma once

#include "server/publish/commands.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tessaro::publish {

namespace fs = std::filesystem;

// The native build's throwaway keys: the one every build trusts, and one nobody trusts.
inline const std::string kSigningKey = std::string(TESSARO_TEST_KEYS) + "/signing.key.pem";
inline const std::string kSigningPub = std::string(TESSARO_TEST_KEYS) + "/signing.pub.txt";
inline const std::string kAnotherKey = std::string(TESSARO_TEST_KEYS) + "/another.key.pem";
inline const std::string kAnotherPub = std::string(TESSARO_TEST_KEYS) + "/another.pub.txt";

// Owns a fresh, uniquely named directory under the system temp folder; the destructor deletes it
// with everything inside.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern needs a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "publish-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    // Joins with a plain "/", so `dir / "a/b.txt"` gives a nested path that WriteFile can create.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode and truncation make the file hold exactly `bytes`.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

inline Outcome Tool(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    // The tool runs in this process, with string streams in place of its output streams.
    const int code = RunPublishContent(args, out, err);
    return {code, out.str(), err.str()};
}

// Everything below `root`, hidden names and links included: what "changes nothing" compares.
inline std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The map sorts the keys, so two snapshots compare equal whatever order the walk visits
        // entries in.
        const std::string name = fs::relative(entry.path(), root).generic_string();
        // Links are checked first and recorded by their target rather than followed. Directories
        // get a trailing "/", so an empty folder and an empty file never share a key.
        if (entry.is_symlink())
            files[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_fifo())
            files[name] = "pipe";
        else if (entry.is_directory())
            files[name + "/"] = "";
        else
            files[name] = ReadFile(entry.path());
    }
    return files;
}

} // namespace tessaro::publish
