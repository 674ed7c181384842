// The index read as downloaded bytes: checked whole, then searched by bisection. Needs no digest code, so that
// the fuzz target builds it alone.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sysfile/index_file.h"

namespace sysfile {

namespace {

bool IsTextByte(uint8_t b) { return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r'; }

}  // namespace

IndexBytesError CheckIndexBytes(const void* bytes, size_t length) {
  if (length > kMaxIndexBytes) return IndexBytesError::kTooLarge;
  const size_t count = length / kIndexRecordLength;
  if (bytes == nullptr || count == 0) return IndexBytesError::kEmpty;
  const auto* records = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = records + i * kIndexRecordLength;
    // Two MD5s are text by chance with odds of about 1 in 10^13 per record; an error page always is.
    if (std::all_of(record, record + kIndexRecordLength, IsTextByte)) return IndexBytesError::kText;
    if (i > 0 && std::memcmp(record - kIndexRecordLength, record, sizeof(RezIru::Md5Digest)) >= 0) {
      return IndexBytesError::kNotSorted;
    }
  }
  return IndexBytesError::kNone;
}

bool LookupIndex(const void* bytes, size_t length, const RezIru::Md5Digest& pathKey, RezIru::Md5Digest* contentMd5) {
  if (bytes == nullptr) return false;
  const auto* records = static_cast<const uint8_t*>(bytes);
  size_t low = 0, high = length / kIndexRecordLength;  // the answer lies in [low, high)
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const uint8_t* record = records + middle * kIndexRecordLength;
    const int order = std::memcmp(record, pathKey.data(), pathKey.size());
    if (order == 0) {
      std::memcpy(contentMd5->data(), record + pathKey.size(), contentMd5->size());
      return true;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

}  // namespace sysfile
