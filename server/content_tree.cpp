#include "server/content_tree.h"

#include "server/request_target.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

namespace tessaro::vendor {
namespace {

constexpr char kForbiddenList[] = ".forbidden";
constexpr off_t kMaxForbiddenListLength = 1 << 20;
constexpr int kMaxIndexDepth = 2; // the requested folder, then its "index.html"

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File times tick in jiffies, so a folder changed twice within one tick keeps its mtime. An index built that
// close to the folder's last change is not trusted later (the same rule git uses for "racily clean" files).
bool OldEnoughToCache(const timespec& mtime)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - mtime.tv_sec > 2;
}

// ".forbidden": one name per line (matched without regard to case), '#' starts a comment line, "*" forbids
// everything in the folder and below it. Names must not hold '/'.
void ParseForbiddenList(const std::string& text, std::unordered_set<std::string>& names, bool& all)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line == "*")
            all = true;
        else
            names.insert(AsciiLower(line));
    }
}

bool ReadSmallFile(int fd, off_t length, std::string& out)
{
    if (length < 0 || length > kMaxForbiddenListLength)
        return false;
    out.resize(static_cast<size_t>(length));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return true;
}

struct ListStamp {
    bool present = false;
    ino_t inode = 0;
    off_t length = 0;
    timespec mtime{};

    bool operator==(const ListStamp& o) const
    {
        return present == o.present && (!present || (inode == o.inode && length == o.length && SameTime(mtime, o.mtime)));
    }
};

ListStamp StampOfList(int folderFd)
{
    ListStamp stamp;
    struct stat st{};
    if (::fstatat(folderFd, kForbiddenList, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        stamp.present = true;
        stamp.inode = st.st_ino;
        stamp.length = st.st_size;
        stamp.mtime = st.st_mtim;
    }
    return stamp;
}

} // namespace

struct ContentTree::FolderIndex {
    timespec folderMtime{};
    ListStamp listStamp;
    bool trusted = false;
    // Lower-case name -> names as stored, sorted; an exact match is preferred, else the first.
    std::unordered_map<std::string, std::vector<std::string>> names;
    std::unordered_set<std::string> forbidden;
    bool allForbidden = false;

    const std::string* Find(const std::string& asked) const
    {
        auto it = names.find(AsciiLower(asked));
        if (it == names.end())
            return nullptr;
        for (const std::string& name : it->second) {
            if (name == asked)
                return &name;
        }
        return &it->second.front();
    }
};

ContentTree::ContentTree(const std::string& root)
    : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

ContentTree::~ContentTree() = default;

std::shared_ptr<const ContentTree::FolderIndex> ContentTree::IndexOf(int folderFd) const
{
    struct stat st{};
    if (::fstat(folderFd, &st) != 0)
        return nullptr;
    ListStamp stamp = StampOfList(folderFd);
    auto key = std::make_pair(st.st_dev, st.st_ino);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end() && it->second->trusted && SameTime(it->second->folderMtime, st.st_mtim) &&
            it->second->listStamp == stamp)
            return it->second;
    }

    auto index = std::make_shared<FolderIndex>();
    index->folderMtime = st.st_mtim;
    index->listStamp = stamp;
    index->trusted = OldEnoughToCache(st.st_mtim);

    int listFd = ::dup(folderFd);
    if (listFd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return nullptr;
    }
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        index->names[AsciiLower(name)].push_back(std::move(name));
    }
    ::closedir(dir);
    for (auto& [lower, stored] : index->names)
        std::sort(stored.begin(), stored.end());

    if (stamp.present) {
        UniqueFd list(::openat(folderFd, kForbiddenList, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        std::string text;
        // An unreadable list forbids everything: failing closed is the safe side for a forbidden mark.
        if (!list || !ReadSmallFile(list.get(), stamp.length, text))
            index->allForbidden = true;
        else
            ParseForbiddenList(text, index->forbidden, index->allForbidden);
        if (!list)
            index->trusted = false;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    cache_[key] = index;
    return index;
}

LookupResult ContentTree::Resolve(const std::vector<std::string>& segments) const
{
    LookupResult result;
    if (!root_)
        return result;

    UniqueFd folder(::dup(root_.get()));
    if (!folder)
        return result;
    std::vector<std::string> walk = segments;
    int indexDepth = 0;
    for (size_t i = 0;; ++i) {
        if (i == walk.size()) {
            // The path names a folder: serve its index page, if any.
            if (++indexDepth >= kMaxIndexDepth)
                return result;
            walk.emplace_back("index.html");
        }
        const std::string& segment = walk[i];
        auto index = IndexOf(folder.get());
        if (!index)
            return result;
        if (index->allForbidden || index->forbidden.count(AsciiLower(segment))) {
            result.status = LookupStatus::Forbidden;
            return result;
        }
        // Hidden names (the ".forbidden" lists among them) are never served.
        if (segment.empty() || segment.front() == '.')
            return result;
        const std::string* stored = index->Find(segment);
        if (!stored)
            return result;
        // O_NOFOLLOW: a symbolic link could lead out of the content folder, so none is followed.
        UniqueFd next(::openat(folder.get(), stored->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!next)
            return result;
        struct stat st{};
        if (::fstat(next.get(), &st) != 0)
            return result;
        if (S_ISDIR(st.st_mode)) {
            folder = std::move(next);
            continue;
        }
        if (!S_ISREG(st.st_mode) || i + 1 != walk.size())
            return result;
        // Reads block as usual from here on.
        int flags = ::fcntl(next.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(next.get(), F_SETFL, flags & ~O_NONBLOCK);
        result.status = LookupStatus::Found;
        result.file = std::move(next);
        result.info = st;
        result.name = *stored;
        return result;
    }
}

} // namespace tessaro::vendor
