// Gzip bodies of static files, compressed once and kept in a bounded LRU cache, so every gzip answer carries
// its exact Content-Length (clients cannot read chunked answers).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace tessaro::vendor {

// True when an Accept-Encoding value allows gzip ("gzip", "x-gzip" or "*", without q=0).
bool AcceptsGzip(std::string_view acceptEncoding);

// Compresses `length` bytes of `fd` from offset 0 into a gzip stream; false if the file reads short or zlib fails.
bool GzipFile(int fd, off_t length, std::string& out);

class GzipCache {
public:
    // Files longer than maxFileLength are always sent as they are; capacity bounds the cached bytes.
    GzipCache(size_t maxFileLength, size_t capacity);

    using Body = std::shared_ptr<const std::string>;

    bool Eligible(const struct stat& info) const;

    // nullopt: not known yet. A null Body: known not worth compressing, send the file as it is.
    std::optional<Body> Find(const struct stat& info);

    // Compresses (slow: call it off the network threads) and remembers the result.
    Body Compress(const struct stat& info, int fd);

private:
    using Key = std::tuple<dev_t, ino_t, off_t, time_t, long>;
    static Key KeyOf(const struct stat& info);
    void Insert(const Key& key, Body body);

    const size_t maxFileLength_;
    const size_t capacity_;
    std::mutex mutex_;
    size_t cachedBytes_ = 0;
    std::list<std::pair<Key, Body>> recent_; // most recently used first
    std::map<Key, std::list<std::pair<Key, Body>>::iterator> byKey_;
};

} // namespace tessaro::vendor
