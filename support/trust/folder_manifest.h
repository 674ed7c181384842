// The list of files of one folder of the vendor's file server (manifest.txt): which folder it describes, its
// serial, and the SHA-256 and size of each file. Nothing downloaded is used unless this list accepts it, so the
// parser refuses the whole text at the first line it does not know exactly. Portable: no Windows header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace RezIru {

constexpr size_t kFolderManifestMaxBytes = 1024 * 1024;
constexpr size_t kFolderManifestMaxEntries = 4096;
constexpr size_t kFolderManifestMaxName = 200;

struct FolderManifestEntry {
  std::array<uint8_t, 32> sha256;
  uint64_t size;
  std::string name;  // relative, '/'-separated
};

struct FolderManifest {
  std::string folder;
  uint64_t serial = 0;
  std::vector<FolderManifestEntry> entries;
};

enum class FolderManifestError {
  kNone = 0,
  kTooLarge,           // more than kFolderManifestMaxBytes
  kCarriageReturn,     // a CR anywhere: the text is LF only
  kNotAscii,           // a byte outside printable ASCII other than LF
  kNoFinalNewline,     // the last line does not end with LF
  kBadMagic,           // line 1 is not exactly the format's name and version
  kMissingFolder,      // line 2 is not a folder line
  kWrongFolder,        // the folder is not the one it was downloaded from
  kMissingSerial,      // line 3 is not a serial line
  kBadSerial,          // not a canonical decimal that fits 64 bits
  kUnknownLine,        // after the serial, a line that is not a file entry
  kBadEntryFields,     // a file line without its three space-separated fields
  kBadHashLength,      // not exactly 64 hex digits
  kUpperCaseHash,      // A-F: only lower-case hex is canonical
  kBadHashDigit,       // a character that is no hex digit
  kBadSize,            // not a canonical decimal that fits 64 bits
  kEmptyName,
  kNameTooLong,        // more than kFolderManifestMaxName characters
  kBadNameCharacter,   // outside [A-Za-z0-9._-] and the '/' separator
  kEmptyComponent,     // leading, trailing or doubled '/'
  kDotComponent,       // "." or ".."
  kDuplicateName,      // equal to an earlier name ignoring ASCII case
  kTooManyEntries,     // more than kFolderManifestMaxEntries
};

// Short English name of the code, for logs and test output.
const char* FolderManifestErrorName(FolderManifestError error);

// The rule for one entry's name alone (characters, components, length): kNone or the error the parser would
// give. For the tools that write manifests; uniqueness is a property of the whole list and not checked here.
FolderManifestError CheckFolderManifestName(std::string_view name);

// Parses the `length` bytes at `bytes` (never more) as the manifest of `expectedFolder`. On kNone `out` holds
// the manifest; otherwise `out` is left empty and `errorLine`, when given, receives the 1-based line refused
// (0 when the refusal is about the whole text).
FolderManifestError ParseFolderManifest(const void* bytes, size_t length, const std::string& expectedFolder,
                                        FolderManifest& out, size_t* errorLine = nullptr);

}  // namespace RezIru
