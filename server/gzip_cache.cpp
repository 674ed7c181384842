/*
 * Decides whether a client takes gzip, compresses a file with zlib into a gzip stream, and keeps
 * the results in a cache keyed by each file's device, inode, size and modification time. Callers
 * check Eligible, then Find; on nullopt they call Compress off the network threads, which stores
 * either the gzip bytes or a null marker saying compression did not pay. Find and Insert share one
 * mutex. They keep recent_ in most-recently-used order, with byKey_ pointing into it, and Insert
 * evicts from the tail once the byte or entry bounds are passed.
 */
#include "server/gzip_cache.h"

#include "server/request_target.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tessaro::vendor {
namespace {

// A gzip body must save at least this share of the file, or the file goes out as it is.
constexpr double kWorthwhileRatio = 0.95;

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// q-value of one coding element ("gzip;q=0.5"); 1 without one.
double QualityOf(std::string_view parameters)
{
    while (!parameters.empty()) {
        size_t semicolon = parameters.find(';');
        std::string_view parameter = Trim(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view{} : parameters.substr(semicolon + 1);
        if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
            std::string value(Trim(parameter.substr(2)));
            char* end = nullptr;
            double q = std::strtod(value.c_str(), &end);
            return end && *end == '\0' ? q : 0.0;
        }
    }
    return 1.0;
}

} // namespace

// An explicit gzip or x-gzip element decides over "*": "gzip;q=0, *" gives false, while "*;q=0.5"
// alone gives true. A later element of the same coding overwrites an earlier one, and an empty
// header gives false.
bool AcceptsGzip(std::string_view acceptEncoding)
{
    std::optional<double> gzip, any;
    while (!acceptEncoding.empty()) {
        size_t comma = acceptEncoding.find(',');
        std::string_view element = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
        size_t semicolon = element.find(';');
        std::string_view coding = Trim(element.substr(0, semicolon));
        double q = semicolon == std::string_view::npos ? 1.0 : QualityOf(element.substr(semicolon + 1));
        if (AsciiEqualNoCase(coding, "gzip") || AsciiEqualNoCase(coding, "x-gzip"))
            gzip = q;
        else if (coding == "*")
            any = q;
    }
    if (gzip)
        return *gzip > 0;
    return any && *any > 0;
}

bool GzipFile(int fd, off_t length, std::string& out)
{
    z_stream stream{};
    // 15 + 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::vector<unsigned char> input(64 * 1024);
    std::vector<unsigned char> output(64 * 1024);
    out.clear();
    off_t offset = 0;
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok) {
        // Reads the next block only once zlib has consumed the last one and the final block has
        // not been fed. Once offset reaches length, Z_FINISH is passed on every later call until
        // deflate reports the stream end.
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            size_t want = static_cast<size_t>(std::min<off_t>(length - offset, static_cast<off_t>(input.size())));
            ssize_t got = 0;
            if (want > 0) {
                do
                    got = ::pread(fd, input.data(), want, offset);
                while (got < 0 && errno == EINTR);
                if (got <= 0) { // the file shrank under us
                    ok = false;
                    break;
                }
            }
            offset += got;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
            if (offset == length)
                flush = Z_FINISH;
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR) {
            ok = false;
            break;
        }
        out.append(reinterpret_cast<const char*>(output.data()), output.size() - stream.avail_out);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return ok;
}

GzipCache::GzipCache(size_t maxFileLength, size_t capacity) : maxFileLength_(maxFileLength), capacity_(capacity) {}

GzipCache::Key GzipCache::KeyOf(const struct stat& info)
{
    // Size and modification time are part of the key, so a rewritten file misses the cache and is
    // compressed afresh.
    return Key(info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

bool GzipCache::Eligible(const struct stat& info) const
{
    return info.st_size > 0 && static_cast<size_t>(info.st_size) <= maxFileLength_;
}

std::optional<GzipCache::Body> GzipCache::Find(const struct stat& info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byKey_.find(KeyOf(info));
    if (it == byKey_.end())
        return std::nullopt;
    // Moves the hit to the front of recent_, marking it most recently used; the iterator held in
    // byKey_ stays valid across splice.
    recent_.splice(recent_.begin(), recent_, it->second);
    return it->second->second;
}

GzipCache::Body GzipCache::Compress(const struct stat& info, int fd)
{
    auto compressed = std::make_shared<std::string>();
    if (!GzipFile(fd, info.st_size, *compressed))
        return nullptr; // not remembered: the file may be whole next time
    Body body;
    // Example: a 10000-byte file whose gzip stream is 9600 bytes exceeds 9500, so a null Body is
    // stored and the file goes out as it is.
    if (static_cast<double>(compressed->size()) <= kWorthwhileRatio * static_cast<double>(info.st_size))
        body = std::move(compressed);
    Insert(KeyOf(info), body);
    return body;
}

void GzipCache::Insert(const Key& key, Body body)
{
    // A body larger than the whole capacity is not stored, so it can never push everything else
    // out.
    size_t length = body ? body->size() : 0;
    if (length > capacity_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byKey_.find(key);
    // Replaces an earlier entry for the same key, taking its bytes off the count first.
    if (it != byKey_.end()) {
        cachedBytes_ -= it->second->second ? it->second->second->size() : 0;
        recent_.erase(it->second);
        byKey_.erase(it);
    }
    recent_.emplace_front(key, std::move(body));
    byKey_[key] = recent_.begin();
    cachedBytes_ += length;
    // Entries of files that changed are never asked for again and age out here. Markers cost nothing in bytes,
    // so the entry count is bounded too.
    while (!recent_.empty() && (cachedBytes_ > capacity_ || recent_.size() > 100000)) {
        auto& last = recent_.back();
        cachedBytes_ -= last.second ? last.second->size() : 0;
        byKey_.erase(last.first);
        recent_.pop_back();
    }
}

} // namespace tessaro::vendor
