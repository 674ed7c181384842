// The per-system index of clean system files. Portable: no Windows header.
//
// Format (no header): 32-byte records, each
//   bytes  0-15  MD5 of the file's normalised path, over its UTF-16LE bytes without terminator
//   bytes 16-31  MD5 of the clean file's contents
// sorted in ascending unsigned byte order of their first 16 bytes. Bytes beyond the last whole record are
// ignored. The normalised path is the full path with the Windows folder at its start replaced by
// "\systemroot\", the whole text in lower case.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/digest/md5_digest.h"

namespace sysfile {

// Lower case is ASCII only (A-Z): the index is built on Linux and read on Windows, and the names it holds are
// ASCII; folding other letters would make the two sides disagree with the system's locale.
// The Windows folder is matched without regard to ASCII case and only as a whole path component.
std::wstring NormalizeIndexPath(const std::wstring& path, const std::wstring& windowsFolder);

// MD5 of the text as UTF-16LE (characters above U+FFFF as surrogate pairs).
RezIru::Md5Digest IndexPathKey(const std::wstring& normalisedPath);

struct IndexRecord {
  RezIru::Md5Digest pathKey;
  RezIru::Md5Digest contentMd5;
};

constexpr size_t kIndexRecordLength = 32;

// Writes the records sorted by path key; repeats of one path key with one content MD5 become one record.
// False (bytes untouched) when one path key comes with two content MD5s.
bool WriteIndex(std::vector<IndexRecord> records, std::string* bytes);

// What a downloaded index may be: at most 1 MiB (the largest release lists some hundred paths).
constexpr size_t kMaxIndexBytes = 1u << 20;

enum class IndexBytesError {
  kNone = 0,
  kTooLarge,   // more than kMaxIndexBytes
  kEmpty,      // not one whole record
  kNotSorted,  // a path key not above the one before it: unsorted, or a path listed twice
  kText,       // a record of text characters only: a page the server sent in place of the index
};

// Checks the bytes as a whole before any look-up, so that a look-up's bisection never runs over records it
// could misread. Tail bytes past the last whole record are ignored, as by LookupIndex.
IndexBytesError CheckIndexBytes(const void* bytes, size_t length);

// Bisection over the sorted records; true and the content MD5 on a hit.
bool LookupIndex(const void* bytes, size_t length, const RezIru::Md5Digest& pathKey, RezIru::Md5Digest* contentMd5);

}  // namespace sysfile
