#include "net/gunzip.h"

#include <climits>
#include <new>

namespace RezIru {

namespace {

// 32 + 15: a gzip or a zlib header, detected automatically, with the largest window.
constexpr int kWindowBits = 47;
// inflateInit2_ only compares the major digit of the version; the record size must be this build's own
// (88 bytes on x86-64, 56 on i686), or zlib refuses the stream.
constexpr char kZlibVersion[] = "1.2.3";
constexpr size_t kStep = 4096;

// Grows the output by one step; false when memory runs out.
bool Grow(std::string& buffer, size_t length) {
  try {
    buffer.resize(length);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

GunzipStatus Gunzip(const InflateEntryPoints& zlib, const void* data, size_t length, size_t maxLength,
                    std::string* out) {
  if (!zlib.inflateInit2Fn || !zlib.inflateFn || !zlib.inflateEndFn || !out || (!data && length != 0) ||
      length > UINT_MAX) {
    return GunzipStatus::kBadStream;
  }
  z_stream stream{};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = static_cast<uInt>(length);
  int rc = zlib.inflateInit2Fn(&stream, kWindowBits, kZlibVersion, static_cast<int>(sizeof(z_stream)));
  if (rc != Z_OK) return rc == Z_MEM_ERROR ? GunzipStatus::kOutOfMemory : GunzipStatus::kBadStream;

  std::string inflated;
  GunzipStatus status = GunzipStatus::kBadStream;
  for (;;) {
    const size_t used = inflated.size();
    if (used > maxLength) {
      status = GunzipStatus::kTooLarge;
      break;
    }
    if (!Grow(inflated, used + kStep)) {
      status = GunzipStatus::kOutOfMemory;
      break;
    }
    stream.next_out = reinterpret_cast<Bytef*>(&inflated[used]);
    stream.avail_out = static_cast<uInt>(kStep);
    rc = zlib.inflateFn(&stream, Z_NO_FLUSH);
    inflated.resize(used + kStep - stream.avail_out);
    if (rc == Z_STREAM_END) {
      status = inflated.size() > maxLength ? GunzipStatus::kTooLarge : GunzipStatus::kOk;
      break;
    }
    // Z_OK always made progress, and input and output are both bounded; every other outcome (Z_BUF_ERROR
    // with the input used up, Z_NEED_DICT, Z_DATA_ERROR, Z_MEM_ERROR, Z_STREAM_ERROR) ends the loop.
    if (rc != Z_OK) {
      status = rc == Z_MEM_ERROR ? GunzipStatus::kOutOfMemory : GunzipStatus::kBadStream;
      break;
    }
  }
  zlib.inflateEndFn(&stream);
  if (status == GunzipStatus::kOk) out->swap(inflated);
  return status;
}

}  // namespace RezIru
