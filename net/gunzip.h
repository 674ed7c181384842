// Inflation of gzip (or zlib) bodies through zlib entry points that the caller supplies: on Windows they come
// from zlib1.dll loaded at run time, in native tests from the linked library. No Windows header here.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

namespace RezIru {

struct InflateEntryPoints {
  int (*inflateInit2Fn)(z_streamp stream, int windowBits, const char* version, int streamSize) = nullptr;
  int (*inflateFn)(z_streamp stream, int flush) = nullptr;
  int (*inflateEndFn)(z_streamp stream) = nullptr;
};

enum class GunzipStatus {
  kOk,
  kBadStream,    // zlib refused the stream or it did not end cleanly (corrupt, truncated, needs a dictionary)
  kTooLarge,     // the output passed maxLength
  kOutOfMemory,
};

// Inflates length bytes at data into *out. The output grows 4096 bytes a step and must not pass maxLength.
// Only a clean end of stream succeeds; bytes after the end are ignored. On failure *out is left unchanged.
GunzipStatus Gunzip(const InflateEntryPoints& zlib, const void* data, size_t length, size_t maxLength,
                    std::string* out);

}  // namespace RezIru
