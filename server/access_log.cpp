/*
 * Writes one tab-separated line per answered request to a file opened once for appending. Record
 * formats the line through FormatLine outside the lock, then writes it under mutex_, retrying
 * partial writes and EINTR. Open must succeed before Record is called; until then fd_ stays -1.
 */
#include "server/access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessaro::vendor {
namespace {

// An empty field becomes "-". Bytes below 0x20, DEL and '\' become lowercase \xNN, so a tab (0x09)
// is written as "\x09" and cannot split the fields; bytes from 0x80 up pass through unchanged.
void AppendField(std::string& line, std::string_view field)
{
    static constexpr char kHex[] = "0123456789abcdef";
    if (field.empty()) {
        line += '-';
        return;
    }
    for (char c : field) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 15];
        } else {
            line += c;
        }
    }
}

} // namespace

AccessLog::~AccessLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool AccessLog::Open(const std::string& path, std::string& error)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "--access-log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string AccessLog::FormatLine(std::string_view method, std::string_view target, unsigned status,
                                  std::uint64_t bodyBytes)
{
    std::string line;
    line.reserve(method.size() + target.size() + 32);
    AppendField(line, method);
    line += '\t';
    AppendField(line, target);
    line += '\t';
    line += std::to_string(status);
    line += '\t';
    line += std::to_string(bodyBytes);
    line += '\n';
    return line;
}

void AccessLog::Record(std::string_view method, std::string_view target, unsigned status, std::uint64_t bodyBytes)
{
    const std::string line = FormatLine(method, target, status, bodyBytes);
    std::lock_guard<std::mutex> lock(mutex_);
    size_t done = 0;
    while (done < line.size()) {
        // write may take only part of the line; `done` advances until every byte is out.
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero or failed write drops the rest of the line.
        if (n <= 0)
            return; // a full disk loses log lines, never answers
        done += static_cast<size_t>(n);
    }
}

} // namespace tessaro::vendor
