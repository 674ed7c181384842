// The engine's plug-in library ("pluginlib.dat") in memory, and its reader. The file format is described in
// library_reader.cpp beside the parser and in engine/README.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace pluginlib {

// UTF-16 code units on every platform: wchar_t where it is 16 bits wide (Windows: the engine hands these
// strings out as they are), char16_t elsewhere, so that the native tests see what Windows sees.
using Char = std::conditional_t<sizeof(wchar_t) == 2, wchar_t, char16_t>;
using String = std::basic_string<Char>;

constexpr uint8_t kMagic[4] = {'T', 'P', 'L', 'B'};
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kHeaderLength = 16;
constexpr size_t kTrailerLength = 4;  // the CRC-32

// Limits; the reader refuses anything beyond them before it allocates.
constexpr size_t kMaxFileLength = 8u * 1024 * 1024;
constexpr uint32_t kMaxEntryCount = 65536;
constexpr size_t kMaxKeyCount = 32;         // keys per entry
constexpr size_t kMaxNameCount = 128;       // UTF-16 code units: name, type, maker
constexpr size_t kMaxDescriptionCount = 1024;
constexpr size_t kMaxPatternCount = 260;    // MAX_PATH

constexpr uint32_t kMinLevel = 1;
constexpr uint32_t kMaxLevel = 5;
constexpr uint32_t kUnknownLevel = 3;       // what the engine reports for a plug-in the library does not know

enum class KeyKind : uint8_t { kClsid = 1, kMd5 = 2, kPattern = 3 };

using Bytes16 = std::array<uint8_t, 16>;  // a CLSID in its in-memory GUID layout, or an MD5 digest

struct Key {
  KeyKind kind = KeyKind::kClsid;
  Bytes16 bytes{};  // CLSID or MD5
  String pattern;   // file-name pattern
};

struct Entry {
  int32_t number = 0;  // the plug-in's identity, > 0
  uint32_t level = kUnknownLevel;
  String name, type, maker, description;
  std::vector<Key> keys;
};

struct Library {
  std::vector<Entry> entries;  // in file order
};

enum class ReadError {
  kNone = 0,
  kTruncated,          // shorter than its header or than the length it declares
  kBadMagic,
  kUnknownVersion,
  kLengthMismatch,     // longer than the length it declares
  kLimitExceeded,      // file length, entry count, key count or a string length beyond the limits above
  kIntegrityMismatch,  // the CRC-32 does not match
  kMalformedEntry,     // an entry runs past the table, has a bad level, kind, number or pattern, or bytes trail
  kDuplicateNumber,
  kOutOfMemory,
};

const char* ReadErrorText(ReadError error);

// Validates the whole file and only then fills *library; on failure *library is left untouched.
// Never throws.
ReadError ReadLibrary(const uint8_t* bytes, size_t length, Library* library);

}  // namespace pluginlib
