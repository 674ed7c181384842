/*
 * Parses a folder manifest: a fixed first line, a line naming the folder (which must equal the
 * expected one), a decimal serial line, then one "file" line per entry with a lower-case hex
 * SHA-256 digest, a decimal size and a relative name. ParseFolderManifest first caps the length,
 * then CheckBytes scans the whole text for carriage returns, bytes outside printable ASCII and a
 * missing final newline. Only then does ParseLines walk the text line by line, filling the output
 * and counting lines for the error report. Names are slash-separated components of letters,
 * digits, dot, underscore and hyphen, never "." or "..", and must be unique without regard to
 * ASCII case. On any error the output manifest is reset to empty.
 */
#include "support/trust/folder_manifest.h"

#include <string_view>
#include <unordered_set>

namespace RezIru {

namespace {

constexpr std::string_view kMagic = "TESSARO-MANIFEST 1";
// The keys end with their space, so StartsWith demands it and the value starts right after the
// key.
constexpr std::string_view kFolderKey = "folder ";
constexpr std::string_view kSerialKey = "serial ";
constexpr std::string_view kFileKey = "file ";

// substr clamps to the length of s, so a shorter s simply compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// One spelling per number: digits only, no sign, no leading zero, within 64 bits.
bool ParseDecimal(std::string_view s, uint64_t& value) {
  // UINT64_MAX has 20 digits, so a longer string cannot fit. Refusing a leading zero leaves "0" as
  // the one spelling of zero and refuses "007".
  if (s.empty() || s.size() > 20 || (s.size() > 1 && s[0] == '0')) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // v * 10 + digit fits only when v <= (UINT64_MAX - digit) / 10. Example: v =
    // 1844674407370955161 passes with digit 5, giving UINT64_MAX, and fails with digit 6.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  // value is written only on success.
  value = v;
  return true;
}

FolderManifestError ParseHash(std::string_view s, std::array<uint8_t, 32>& out) {
  // 64 hex digits make the 32 bytes. Upper case has its own error, so it is reported apart from a
  // non-hex character.
  if (s.size() != 64) return FolderManifestError::kBadHashLength;
  for (size_t i = 0; i < 64; ++i) {
    const char c = s[i];
    uint8_t nibble;
    if (c >= '0' && c <= '9') {
      nibble = static_cast<uint8_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      nibble = static_cast<uint8_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      return FolderManifestError::kUpperCaseHash;
    } else {
      return FolderManifestError::kBadHashDigit;
    }
    // An even index sets the high nibble and clears the low one; the odd index then ORs in the low
    // nibble. So "a5" gives 0xa0, then 0xa5. An error midway leaves out partly written.
    out[i / 2] = static_cast<uint8_t>((i % 2 == 0) ? (nibble << 4) : (out[i / 2] | nibble));
  }
  return FolderManifestError::kNone;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// The length limit applies to the whole name. Components split at '/', so a leading, trailing or
// doubled slash yields an empty component. Characters are checked before dots: "a b" is a bad
// character, while ".." passes the character check and is refused as a dot component.
FolderManifestError CheckNameRule(std::string_view name) {
  if (name.empty()) return FolderManifestError::kEmptyName;
  if (name.size() > kFolderManifestMaxName) return FolderManifestError::kNameTooLong;
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    const std::string_view component =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (component.empty()) return FolderManifestError::kEmptyComponent;
    for (char c : component) {
      if (!IsNameCharacter(c)) return FolderManifestError::kBadNameCharacter;
    }
    if (component == "." || component == "..") return FolderManifestError::kDotComponent;
    if (slash == std::string_view::npos) return FolderManifestError::kNone;
    start = slash + 1;
  }
}

// Lowers A to Z only, for the duplicate check: "A.txt" and "a.txt" collide.
std::string LowerAscii(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The caller has already matched "file ". Fields split at the first two spaces, and everything
// after the second space is the name, so a further space falls to CheckNameRule as a bad
// character. The hash is checked before the size, which decides the error reported for a line with
// both wrong. Two spaces in a row leave an empty size, which ParseDecimal refuses.
FolderManifestError ParseEntry(std::string_view line, FolderManifestEntry& entry) {
  const std::string_view rest = line.substr(kFileKey.size());
  const size_t hashEnd = rest.find(' ');
  if (hashEnd == std::string_view::npos) return FolderManifestError::kBadEntryFields;
  const size_t sizeEnd = rest.find(' ', hashEnd + 1);
  if (sizeEnd == std::string_view::npos) return FolderManifestError::kBadEntryFields;
  const FolderManifestError hash = ParseHash(rest.substr(0, hashEnd), entry.sha256);
  if (hash != FolderManifestError::kNone) return hash;
  if (!ParseDecimal(rest.substr(hashEnd + 1, sizeEnd - hashEnd - 1), entry.size)) {
    return FolderManifestError::kBadSize;
  }
  const std::string_view name = rest.substr(sizeEnd + 1);
  const FolderManifestError nameError = CheckNameRule(name);
  if (nameError != FolderManifestError::kNone) return nameError;
  entry.name.assign(name);
  return FolderManifestError::kNone;
}

// Every byte is checked before any line is looked at, so a CR or a stray byte is refused for what it is
// wherever it sits.
FolderManifestError CheckBytes(std::string_view text) {
  // Carriage returns are sought first: CR is below 0x20, so a CRLF file would otherwise be
  // reported as not ASCII.
  for (char c : text) {
    if (c == '\r') return FolderManifestError::kCarriageReturn;
  }
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // LF is the only control byte allowed. The unsigned cast makes bytes from 0x80 up compare as
    // large, so they are refused along with 0x7f.
    if (u != '\n' && (u < 0x20 || u > 0x7e)) return FolderManifestError::kNotAscii;
  }
  // Empty text is reported as missing its final newline.
  if (text.empty() || text.back() != '\n') return FolderManifestError::kNoFinalNewline;
  return FolderManifestError::kNone;
}

FolderManifestError ParseLines(std::string_view text, const std::string& expectedFolder, FolderManifest& out,
                               size_t& lineNumber) {
  // Holds the lowered names seen so far.
  std::unordered_set<std::string> seen;
  size_t start = 0;
  lineNumber = 0;
  // CheckBytes made sure the text ends with LF: every find below succeeds until the end.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Line order is fixed: marker, folder, serial, then only file lines.
    if (lineNumber == 1) {
      if (line != kMagic) return FolderManifestError::kBadMagic;
    } else if (lineNumber == 2) {
      if (!StartsWith(line, kFolderKey)) return FolderManifestError::kMissingFolder;
      // The folder is compared exactly, with case.
      if (line.substr(kFolderKey.size()) != expectedFolder) return FolderManifestError::kWrongFolder;
      out.folder = expectedFolder;
    } else if (lineNumber == 3) {
      if (!StartsWith(line, kSerialKey)) return FolderManifestError::kMissingSerial;
      if (!ParseDecimal(line.substr(kSerialKey.size()), out.serial)) return FolderManifestError::kBadSerial;
    } else {
      if (!StartsWith(line, kFileKey)) return FolderManifestError::kUnknownLine;
      // Checked before the entry is parsed, so the line that would add one entry past the cap
      // fails.
      if (out.entries.size() == kFolderManifestMaxEntries) return FolderManifestError::kTooManyEntries;
      FolderManifestEntry entry;
      const FolderManifestError error = ParseEntry(line, entry);
      if (error != FolderManifestError::kNone) return error;
      // Checked only after the entry parsed cleanly; names are compared lowered.
      if (!seen.insert(LowerAscii(entry.name)).second) return FolderManifestError::kDuplicateName;
      out.entries.push_back(std::move(entry));
    }
  }
  // A text with only the marker line lacks the folder, and one with two lines lacks the serial. No
  // file lines at all is accepted.
  if (lineNumber < 2) return FolderManifestError::kMissingFolder;
  if (lineNumber < 3) return FolderManifestError::kMissingSerial;
  return FolderManifestError::kNone;
}

}  // namespace

FolderManifestError CheckFolderManifestName(std::string_view name) { return CheckNameRule(name); }

// A value outside the listed cases falls through to "unknown".
const char* FolderManifestErrorName(FolderManifestError error) {
  switch (error) {
    case FolderManifestError::kNone: return "none";
    case FolderManifestError::kTooLarge: return "too large";
    case FolderManifestError::kCarriageReturn: return "carriage return";
    case FolderManifestError::kNotAscii: return "not printable ASCII";
    case FolderManifestError::kNoFinalNewline: return "no final newline";
    case FolderManifestError::kBadMagic: return "bad first line";
    case FolderManifestError::kMissingFolder: return "missing folder line";
    case FolderManifestError::kWrongFolder: return "wrong folder";
    case FolderManifestError::kMissingSerial: return "missing serial line";
    case FolderManifestError::kBadSerial: return "bad serial";
    case FolderManifestError::kUnknownLine: return "unknown line";
    case FolderManifestError::kBadEntryFields: return "file line without hash, size and name";
    case FolderManifestError::kBadHashLength: return "hash not 64 hex digits";
    case FolderManifestError::kUpperCaseHash: return "upper-case hash";
    case FolderManifestError::kBadHashDigit: return "bad hash digit";
    case FolderManifestError::kBadSize: return "bad size";
    case FolderManifestError::kEmptyName: return "empty name";
    case FolderManifestError::kNameTooLong: return "name too long";
    case FolderManifestError::kBadNameCharacter: return "bad name character";
    case FolderManifestError::kEmptyComponent: return "empty name component";
    case FolderManifestError::kDotComponent: return "dot name component";
    case FolderManifestError::kDuplicateName: return "duplicate name";
    case FolderManifestError::kTooManyEntries: return "too many entries";
  }
  return "unknown";
}

// out is cleared first, so a caller never sees leftovers. errorLine stays 0 for failures found
// before line parsing (size or bytes). Otherwise it is the 1-based line that failed: a bad hash on
// the fourth line reports 4.
FolderManifestError ParseFolderManifest(const void* bytes, size_t length, const std::string& expectedFolder,
                                        FolderManifest& out, size_t* errorLine) {
  out = FolderManifest();
  if (errorLine != nullptr) *errorLine = 0;
  if (length > kFolderManifestMaxBytes) return FolderManifestError::kTooLarge;
  const std::string_view text(static_cast<const char*>(bytes), length);
  FolderManifestError error = CheckBytes(text);
  if (error != FolderManifestError::kNone) return error;
  size_t line = 0;
  error = ParseLines(text, expectedFolder, out, line);
  if (error != FolderManifestError::kNone) {
    out = FolderManifest();
    if (errorLine != nullptr) *errorLine = line;
  }
  return error;
}

}  // namespace RezIru
