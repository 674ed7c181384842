// The index reader over any bytes. What an accepted index promises the look-up: every record is found by
// bisection with its own content MD5, and a look-up answers as a linear scan would. A look-up over refused
// bytes must still stay inside them. A broken promise aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sysfile/index_file.h"

namespace {

bool LinearFind(const uint8_t* data, size_t size, const RezIru::Md5Digest& key, RezIru::Md5Digest* content) {
  for (size_t at = 0; at + sysfile::kIndexRecordLength <= size; at += sysfile::kIndexRecordLength) {
    if (std::memcmp(data + at, key.data(), key.size()) == 0) {
      std::memcpy(content->data(), data + at + key.size(), content->size());
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sysfile::IndexBytesError error = sysfile::CheckIndexBytes(data, size);
  const size_t count = size / sysfile::kIndexRecordLength;
  RezIru::Md5Digest probe{}, found{}, expected{};
  // A probe near the first record's key, so that hits and misses both occur.
  if (size >= probe.size()) std::memcpy(probe.data(), data, probe.size());
  probe[15] ^= static_cast<uint8_t>(size & 1);
  const bool hit = sysfile::LookupIndex(data, size, probe, &found);  // bounds only, whatever the bytes
  if (error != sysfile::IndexBytesError::kNone) {
    if (error == sysfile::IndexBytesError::kEmpty && count != 0) abort();
    return 0;
  }
  if (count == 0 || size > sysfile::kMaxIndexBytes) abort();
  if (hit != LinearFind(data, size, probe, &expected) || (hit && found != expected)) abort();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = data + i * sysfile::kIndexRecordLength;
    if (i > 0 && std::memcmp(record - sysfile::kIndexRecordLength, record, 16) >= 0) abort();
    RezIru::Md5Digest key, content;
    std::memcpy(key.data(), record, key.size());
    if (!sysfile::LookupIndex(data, size, key, &content) || std::memcmp(content.data(), record + 16, 16) != 0) abort();
  }
  return 0;
}
