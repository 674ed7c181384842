// Reader of "pluginlib.dat", the engine's plug-in library.
//
// Format, version 1. Little-endian throughout; strings are counted UTF-16LE (a 16-bit count of code units,
// then the units; no terminator, no NUL inside).
//
//   header, 16 bytes
//     0  4  magic "TPLB"
//     4  4  format version (1)
//     8  4  file length in bytes, header and trailer included (at most 8 MiB)
//    12  4  entry count (at most 65,536)
//   entry table: entry count entries, back to back, each
//     0  4  plug-in number, signed, > 0, unique in the file (the plug-in's identity in the engine)
//     4  1  safety level, 1 to 5 (above 3 is malicious)
//     5  1  key count, 1 to 32
//     6  2  zero
//     8     name (1 to 128 units), type (0 to 128), maker (0 to 128), description (0 to 1,024): counted strings
//           keys, each: 1 byte kind, then
//             1 CLSID: 16 bytes, the GUID's in-memory layout (Data1, Data2, Data3 little-endian, then Data4)
//             2 MD5 of the file: 16 bytes
//             3 file-name pattern: a counted string of 1 to 260 units, `*` and `?` wildcards, no separator,
//               at least two literal characters before the extension
//   trailer, 4 bytes: CRC-32 (IEEE, as zip) of every byte before it
//
// Nothing may follow the last entry but the trailer. The reader checks the header, the limits and the CRC
// before it reads any entry, checks every length before it reads, and hands out the library only whole.
#include "engine/library/library.h"

#include <algorithm>
#include <new>

#include "engine/library/crc32.h"
#include "engine/library/file_pattern.h"

namespace pluginlib {
namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A bounded cursor over the entry table: every read says whether the bytes were there.
class Cursor {
public:
  Cursor(const uint8_t* at, size_t length) : m_at(at), m_left(length) {}

  bool Bytes(uint8_t* out, size_t n) {
    if (n > m_left) return false;
    for (size_t i = 0; i < n; ++i) out[i] = m_at[i];
    Skip(n);
    return true;
  }
  bool U8(uint8_t* out) { return Bytes(out, 1); }
  bool U16(uint16_t* out) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    *out = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool U32(uint32_t* out) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *out = Le32(b);
    return true;
  }
  // A counted string of minCount..maxCount units without NUL; a count over the maximum is a limit,
  // one that runs past the table is malformed.
  ReadError Text(size_t minCount, size_t maxCount, String* out) {
    uint16_t count = 0;
    if (!U16(&count)) return ReadError::kMalformedEntry;
    if (count > maxCount) return ReadError::kLimitExceeded;
    if (count < minCount || size_t{count} * 2 > m_left) return ReadError::kMalformedEntry;
    out->resize(count);
    for (size_t i = 0; i < count; ++i) {
      Char c = static_cast<Char>(m_at[2 * i] | m_at[2 * i + 1] << 8);
      if (c == 0) return ReadError::kMalformedEntry;
      (*out)[i] = c;
    }
    Skip(size_t{count} * 2);
    return ReadError::kNone;
  }
  size_t Left() const { return m_left; }

private:
  void Skip(size_t n) {
    m_at += n;
    m_left -= n;
  }
  const uint8_t* m_at;
  size_t m_left;
};

ReadError ReadKey(Cursor& in, Key* key) {
  uint8_t kind = 0;
  if (!in.U8(&kind)) return ReadError::kMalformedEntry;
  key->kind = static_cast<KeyKind>(kind);
  switch (key->kind) {
    case KeyKind::kClsid:
    case KeyKind::kMd5:
      return in.Bytes(key->bytes.data(), key->bytes.size()) ? ReadError::kNone : ReadError::kMalformedEntry;
    case KeyKind::kPattern: {
      ReadError e = in.Text(1, kMaxPatternCount, &key->pattern);
      if (e != ReadError::kNone) return e;
      return CheckPattern(key->pattern.data(), key->pattern.size()) == PatternCheck::kOk ? ReadError::kNone
                                                                                      : ReadError::kMalformedEntry;
    }
  }
  return ReadError::kMalformedEntry;
}

ReadError ReadEntry(Cursor& in, Entry* entry) {
  uint32_t number = 0;
  uint8_t level = 0, keyCount = 0;
  uint16_t zero = 0;
  if (!in.U32(&number) || !in.U8(&level) || !in.U8(&keyCount) || !in.U16(&zero)) return ReadError::kMalformedEntry;
  if (number == 0 || number > 0x7FFFFFFFu || level < kMinLevel || level > kMaxLevel || zero != 0 || keyCount == 0)
    return ReadError::kMalformedEntry;
  if (keyCount > kMaxKeyCount) return ReadError::kLimitExceeded;
  entry->number = static_cast<int32_t>(number);
  entry->level = level;
  ReadError e;
  if ((e = in.Text(1, kMaxNameCount, &entry->name)) != ReadError::kNone ||
      (e = in.Text(0, kMaxNameCount, &entry->type)) != ReadError::kNone ||
      (e = in.Text(0, kMaxNameCount, &entry->maker)) != ReadError::kNone ||
      (e = in.Text(0, kMaxDescriptionCount, &entry->description)) != ReadError::kNone)
    return e;
  entry->keys.resize(keyCount);
  for (Key& key : entry->keys)
    if ((e = ReadKey(in, &key)) != ReadError::kNone) return e;
  return ReadError::kNone;
}

ReadError ReadChecked(const uint8_t* bytes, size_t length, Library* library) {
  if (length < kHeaderLength + kTrailerLength) return ReadError::kTruncated;
  if (!std::equal(kMagic, kMagic + 4, bytes)) return ReadError::kBadMagic;
  if (Le32(bytes + 4) != kFormatVersion) return ReadError::kUnknownVersion;
  uint32_t declared = Le32(bytes + 8);
  if (declared > kMaxFileLength) return ReadError::kLimitExceeded;
  if (length < declared) return ReadError::kTruncated;
  if (length > declared) return ReadError::kLengthMismatch;
  uint32_t count = Le32(bytes + 12);
  if (count > kMaxEntryCount) return ReadError::kLimitExceeded;
  size_t body = length - kTrailerLength;
  if (Crc32(bytes, body) != Le32(bytes + body)) return ReadError::kIntegrityMismatch;

  Library read;
  Cursor in(bytes + kHeaderLength, body - kHeaderLength);
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    ReadError e = ReadEntry(in, &entry);
    if (e != ReadError::kNone) return e;
    read.entries.push_back(std::move(entry));
  }
  if (in.Left() != 0) return ReadError::kMalformedEntry;

  std::vector<int32_t> numbers;
  numbers.reserve(read.entries.size());
  for (const Entry& entry : read.entries) numbers.push_back(entry.number);
  std::sort(numbers.begin(), numbers.end());
  if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) return ReadError::kDuplicateNumber;

  library->entries.swap(read.entries);
  return ReadError::kNone;
}

}  // namespace

const char* ReadErrorText(ReadError error) {
  switch (error) {
    case ReadError::kNone: return "no error";
    case ReadError::kTruncated: return "the library file is truncated";
    case ReadError::kBadMagic: return "not a plug-in library file";
    case ReadError::kUnknownVersion: return "unknown library format version";
    case ReadError::kLengthMismatch: return "the library file is longer than its header says";
    case ReadError::kLimitExceeded: return "the library exceeds a size limit";
    case ReadError::kIntegrityMismatch: return "the library file is corrupt (checksum mismatch)";
    case ReadError::kMalformedEntry: return "the library holds a malformed entry";
    case ReadError::kDuplicateNumber: return "the library holds two entries with one number";
    case ReadError::kOutOfMemory: return "out of memory while reading the library";
  }
  return "unknown library error";
}

ReadError ReadLibrary(const uint8_t* bytes, size_t length, Library* library) {
  if (bytes == nullptr) return ReadError::kTruncated;
  try {
    return ReadChecked(bytes, length, library);
  } catch (const std::bad_alloc&) {
    return ReadError::kOutOfMemory;
  }
}

}  // namespace pluginlib
