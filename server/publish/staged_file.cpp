/*
 * Implements staged writing on POSIX calls. Open creates a new stage name beside the target with
 * O_EXCL, Write loops over partial writes, and Close (reached through Finish, Commit or CommitNew)
 * fsyncs and closes the descriptor. Commit renames the stage over the target. CommitNew hard-links
 * the stage to the target name, so an existing target is kept, and then unlinks the stage. Until
 * committed_ is set, the destructor unlinks the stage, so a StagedFile dropped after a failure
 * removes its bytes. The reading helpers stream a file through a per-thread 64 KiB buffer.
 */
#include "server/publish/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tessaro::publish {
namespace {

// Shared by all threads, so two stages made within one process never get the same name; the pid in
// the name separates processes.
std::atomic<unsigned> stageCounter{0};

std::string StageName(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // For "a/b.json" in process 42, the first stage is "a/.b.json.publish-42-1". A target without
    // '/' gets its stage in the current folder.
    return folder + "." + base + ".publish-" + std::to_string(getpid()) + "-" + std::to_string(++stageCounter);
}

} // namespace

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool PathExists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// The moved-from object is left with no descriptor and with committed_ true, so its destructor
// neither closes nor unlinks what the new object now owns.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), stage_(std::move(other.stage_)), fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true))
{
}

StagedFile::~StagedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    // stage_ is empty when Open could not create the file, so nothing is unlinked that this object
    // did not make.
    if (!committed_ && !stage_.empty())
        ::unlink(stage_.c_str());
}

bool StagedFile::Open(const std::string& target, mode_t mode, std::string& error)
{
    target_ = target;
    stage_ = StageName(target);
    // O_EXCL refuses an existing name instead of writing into a file that something else created.
    fd_ = ::open(stage_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) {
        error = ErrnoText("cannot create " + stage_);
        stage_.clear();
        return false;
    }
    // The mode given to open is reduced by the umask; fchmod sets exactly `mode`. On failure
    // stage_ is kept, so the destructor removes the file that was created.
    if (::fchmod(fd_, mode) != 0) {
        error = ErrnoText("cannot set the mode of " + stage_);
        return false;
    }
    return true;
}

bool StagedFile::Write(const void* bytes, size_t length, std::string& error)
{
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        // write may take fewer bytes than asked for. The loop advances past what was written and
        // retries on EINTR. A return of 0 is treated as an error, since retrying it could loop
        // without end.
        const ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = ErrnoText("cannot write " + stage_);
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool StagedFile::Close(std::string& error)
{
    if (fd_ < 0)
        return true; // finished before
    // fsync comes before close so that the bytes are on disk before Commit renames them. fd_ is
    // cleared whatever the result, so the descriptor is never closed twice, including by the
    // destructor.
    const bool synced = ::fsync(fd_) == 0;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (!synced || closed != 0) {
        error = ErrnoText("cannot write " + stage_);
        return false;
    }
    return true;
}

bool StagedFile::Commit(std::string& error)
{
    if (!Close(error))
        return false;
    if (::rename(stage_.c_str(), target_.c_str()) != 0) {
        error = ErrnoText("cannot put " + target_ + " in place");
        return false;
    }
    committed_ = true;
    return true;
}

bool StagedFile::CommitNew(std::string& error)
{
    if (!Close(error))
        return false;
    // link() never replaces: a file that appeared meanwhile is kept.
    if (::link(stage_.c_str(), target_.c_str()) != 0) {
        // EEXIST gets its own message. The stage is still removed, by the destructor, because
        // committed_ stays false.
        error = errno == EEXIST ? target_ + " exists; it is not overwritten" : ErrnoText("cannot create " + target_);
        return false;
    }
    ::unlink(stage_.c_str());
    committed_ = true;
    return true;
}

bool ReadFileInPieces(const std::string& path, bool noFollow, const std::function<bool(const char*, size_t)>& piece,
                      std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        error = ErrnoText("cannot read " + path);
        return false;
    }
    // One 64 KiB buffer per thread instead of on the stack. The callback must not keep the
    // pointer, because the next read overwrites the buffer.
    static thread_local char buffer[1 << 16];
    bool ok = true;
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = ErrnoText("cannot read " + path);
            ok = false;
        }
        // n == 0 is end of file and n < 0 is a read error that has already been recorded; both end
        // the loop, and ok tells them apart.
        if (n <= 0)
            break;
        ok = piece(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool ReadWholeFile(const std::string& path, size_t maxLength, std::string& bytes, std::string& error)
{
    std::string out;
    const bool read = ReadFileInPieces(
        path, false,
        [&](const char* piece, size_t length) {
            // Checked before appending, so `out` never grows past maxLength. The message is set
            // here, and ReadFileInPieces then returns false without overwriting it.
            if (out.size() + length > maxLength) {
                error = path + ": longer than " + std::to_string(maxLength) + " bytes";
                return false;
            }
            out.append(piece, length);
            return true;
        },
        error);
    // `bytes` changes only on success.
    if (read)
        bytes = std::move(out);
    return read;
}

} // namespace tessaro::publish
