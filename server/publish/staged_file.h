// Files written under a temporary name beside their target and put in place by rename, so that a reader sees the
// old bytes or the new ones and never a part, and a refusal half-way leaves nothing behind. A stage's name starts
// with '.': the vendor server never serves such names and the folder listing skips them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tessaro::publish {

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile(); // removes the stage unless it was committed
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the stage for `target` (whose folder must exist) with exactly `mode`, whatever the umask.
    bool Open(const std::string& target, mode_t mode, std::string& error);
    bool Write(const void* bytes, size_t length, std::string& error);
    // Flushes and closes the stage without putting it in place: a publication staging thousands of files holds
    // no descriptor per file. Commit afterwards as usual; no more writes.
    bool Finish(std::string& error) { return Close(error); }
    // Flushes the bytes to disk and puts them in place, replacing the target.
    bool Commit(std::string& error);
    // The same, but refuses (and removes the stage) when the target exists.
    bool CommitNew(std::string& error);

    const std::string& target() const { return target_; }

private:
    bool Close(std::string& error);

    std::string target_;
    std::string stage_;
    int fd_ = -1;
    bool committed_ = false;
};

// Reads `path` from start to end, handing each piece to `piece`, which may stop the read by returning false (its
// own error in `error`). `noFollow`: a symbolic link is refused rather than followed.
bool ReadFileInPieces(const std::string& path, bool noFollow, const std::function<bool(const char*, size_t)>& piece,
                      std::string& error);

// Reads a whole file that must hold at most `maxLength` bytes.
bool ReadWholeFile(const std::string& path, size_t maxLength, std::string& bytes, std::string& error);

// Whether anything (even a dangling link) has that name.
bool PathExists(const std::string& path);

// "what: strerror(errno)".
std::string ErrnoText(const std::string& what);

} // namespace tessaro::publish
