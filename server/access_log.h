// The access log (--access-log FILE): one line per answered request, appended and flushed when its answer starts
// going out (so a client holding an answer finds its line), for tests and operators to see which paths a client
// asked for and what it got:
//
//   METHOD \t TARGET \t STATUS \t BODY-BYTES \n
//
// METHOD and TARGET as received ("-" when the request line did not parse); control bytes, DEL and '\' in them are
// written as \xNN, so one request is always one line. BODY-BYTES is the length of the body sent (0 for HEAD and 304; less reaches a client whose connection breaks).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace tessaro::vendor {

class AccessLog {
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // Opens FILE for appending, creating it if missing.
    bool Open(const std::string& path, std::string& error);

    // Writes one line with one write call: lines of concurrent answers never mix.
    void Record(std::string_view method, std::string_view target, unsigned status, std::uint64_t bodyBytes);

    // The line Record writes, for its tests.
    static std::string FormatLine(std::string_view method, std::string_view target, unsigned status,
                                  std::uint64_t bodyBytes);

private:
    int fd_ = -1;
    std::mutex mutex_;
};

} // namespace tessaro::vendor
