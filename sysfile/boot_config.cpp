/*
 * Converts the boot lists between their XOR-scrambled file bytes and path sets or maps, and
 * applies the add rule to a list already decoded. Decoding reads the record count through
 * BootRecordsToRead, so every record read lies inside the given bytes, and undoes the XOR byte by
 * byte while reading. Encoding lays out plain bytes in a zero-filled buffer and XORs the whole
 * buffer once at the end. Adding first brings a path to its stored form, so duplicate checks
 * compare the same lower-cased NT forms that decoding produces.
 */
#include "sysfile/boot_config.h"

#include <algorithm>

namespace sysfile {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  // The header is stored scrambled, so each byte is unXORed before it is placed; stored bytes 0x49
  // 0x48 0x48 0x48 read as 1.
  return static_cast<uint32_t>(p[0] ^ kBootXor) | static_cast<uint32_t>(p[1] ^ kBootXor) << 8 |
         static_cast<uint32_t>(p[2] ^ kBootXor) << 16 | static_cast<uint32_t>(p[3] ^ kBootXor) << 24;
}

void PutU32(uint8_t* p, uint32_t value) {
  // Writes plain bytes; Scramble must run after every PutU32 and PutPath, or these bytes would
  // stay unscrambled.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A path area: UTF-16LE units up to the first NUL, the area's end or character 259, whichever comes first.
std::wstring ReadPath(const uint8_t* area, size_t areaSize, BootLowerCase lower) {
  std::wstring path;
  // The 586-byte area has room for 293 units and the 520-byte area for 260, but both are read up
  // to 259.
  const size_t units = std::min(areaSize / 2, kBootMaxPathChars);
  for (size_t i = 0; i < units; ++i) {
    const unsigned unit = static_cast<unsigned>(area[2 * i] ^ kBootXor) |
                          static_cast<unsigned>(area[2 * i + 1] ^ kBootXor) << 8;
    if (unit == 0) break;
    path.push_back(static_cast<wchar_t>(unit));
  }
  lower(path);
  return path;
}

// Writes a path (not yet XORed) into a zero-filled area; at most 259 units, so the NUL always fits.
void PutPath(uint8_t* area, const std::wstring& path) {
  // Header zero-fills the buffer, so the unit after the last one written stays 0; in the 520-byte
  // area, 259 units take 518 bytes and leave 2 for the NUL.
  const size_t units = std::min(path.size(), kBootMaxPathChars);
  for (size_t i = 0; i < units; ++i) {
    // With a 32-bit wchar_t, only the low 16 bits are kept.
    const auto unit = static_cast<uint32_t>(path[i]) & 0xFFFFu;
    area[2 * i] = static_cast<uint8_t>(unit);
    area[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
  }
}

// Hands each record a reader takes to `take`: min(header count, what the size holds, 65535).
template <typename Take>
int32_t DecodeRecords(const uint8_t* data, size_t size, size_t recordSize, Take take) {
  if (size < kBootHeaderSize) return kBootUnchanged;
  const size_t count = BootRecordsToRead(data, size, recordSize);
  // Because count never exceeds what the size holds, the last record read ends at or before data +
  // size.
  for (size_t i = 0; i < count; ++i) take(data + kBootHeaderSize + i * recordSize);
  return kBootAdded;
}

std::vector<uint8_t> Header(uint32_t version, size_t count, size_t recordSize) {
  std::vector<uint8_t> bytes(kBootHeaderSize + count * recordSize, 0);
  PutU32(bytes.data(), version);
  PutU32(bytes.data() + 4, static_cast<uint32_t>(count));
  return bytes;
}

void Scramble(std::vector<uint8_t>& bytes) {
  for (uint8_t& b : bytes) b ^= kBootXor;
}

}  // namespace

size_t BootRecordsToRead(const uint8_t* header, uint64_t fileSize, size_t recordSize) {
  if (fileSize < kBootHeaderSize) return 0;
  const uint64_t claimed = ReadU32(header + 4);
  // The integer division drops a trailing partial record; 8 + 2*586 + 100 bytes holds 2 records,
  // even when the header claims 5.
  const uint64_t held = (fileSize - kBootHeaderSize) / recordSize;
  return static_cast<size_t>(std::min<uint64_t>({claimed, held, kBootMaxRecords}));
}

void LowerAscii(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
}

bool BootStoredForm(const std::wstring& path, std::wstring& stored, BootLowerCase lower) {
  static const std::wstring kWin32Prefix = L"\\\\?\\";
  static const std::wstring kNtPrefix = L"\\??\\";
  std::wstring form = path.compare(0, kWin32Prefix.size(), kWin32Prefix) == 0 ? path.substr(kWin32Prefix.size())
                                                                               : path;
  if (form.compare(0, kNtPrefix.size(), kNtPrefix) != 0) form.insert(0, kNtPrefix);
  // The length is checked after the prefix is added, so a 256-character drive path becomes 260
  // characters and is refused.
  if (form.size() > kBootMaxPathChars) return false;
  for (wchar_t c : form) {
    // Only a native build (32-bit wchar_t) can hold a character that needs more than one 16-bit unit.
    if ((static_cast<uint32_t>(c) >> 16) != 0) return false;
  }
  lower(form);
  stored = std::move(form);
  return true;
}

int32_t DecodeBootPaths(const uint8_t* data, size_t size, BootPathSet& paths, BootLowerCase lower) {
  paths.clear();
  return DecodeRecords(data, size, kBootPathRecordSize, [&](const uint8_t* record) {
    // Records whose paths are equal after the cut and lower-casing collapse into one set entry.
    paths.insert(ReadPath(record, kBootPathRecordSize, lower));
  });
}

int32_t DecodeBootPathPairs(const uint8_t* data, size_t size, BootPathPairs& pairs, BootLowerCase lower) {
  pairs.clear();
  return DecodeRecords(data, size, kBootPairRecordSize, [&](const uint8_t* record) {
    // A second path met again keeps its first record, as the add rule would have.
    pairs.emplace(ReadPath(record + kBootPathRecordSize, kBootSecondPathSize, lower),
                  ReadPath(record, kBootPathRecordSize, lower));
  });
}

std::vector<uint8_t> EncodeBootPaths(uint32_t version, const BootPathSet& paths) {
  std::vector<uint8_t> bytes = Header(version, paths.size(), kBootPathRecordSize);
  size_t offset = kBootHeaderSize;
  for (const std::wstring& path : paths) {
    PutPath(bytes.data() + offset, path);
    offset += kBootPathRecordSize;
  }
  Scramble(bytes);
  return bytes;
}

std::vector<uint8_t> EncodeBootPathPairs(uint32_t version, const BootPathPairs& pairs) {
  std::vector<uint8_t> bytes = Header(version, pairs.size(), kBootPairRecordSize);
  size_t offset = kBootHeaderSize;
  // Each key (the second path) goes into the 520-byte area after its value, the reverse of the
  // order in which the map holds them.
  for (const auto& [second, first] : pairs) {
    PutPath(bytes.data() + offset, first);
    PutPath(bytes.data() + offset + kBootPathRecordSize, second);
    offset += kBootPairRecordSize;
  }
  Scramble(bytes);
  return bytes;
}

int32_t AddBootPathTo(BootPathSet& paths, const std::wstring& path, BootLowerCase lower) {
  if (path.empty()) return kBootUnchanged;
  std::wstring stored;
  if (!BootStoredForm(path, stored, lower)) return kBootPathTooLong;
  // The duplicate check comes before the fullness check, so adding a path that is already present
  // to a full list returns kBootUnchanged, not kBootListFull.
  if (paths.count(stored) != 0) return kBootUnchanged;
  if (paths.size() >= kBootMaxRecords) return kBootListFull;
  paths.insert(std::move(stored));
  return kBootAdded;
}

int32_t AddBootPathPairTo(BootPathPairs& pairs, const std::wstring& first, const std::wstring& second,
                          BootLowerCase lower) {
  if (first.empty() || second.empty()) return kBootUnchanged;
  std::wstring storedFirst, storedSecond;
  // Both forms are checked before anything changes, so a pair that is too long leaves the map
  // untouched.
  if (!BootStoredForm(first, storedFirst, lower) || !BootStoredForm(second, storedSecond, lower)) {
    return kBootPathTooLong;
  }
  // Only the second path is compared: a pair with a known second path but a new first path is left
  // out.
  if (pairs.count(storedSecond) != 0) return kBootUnchanged;
  if (pairs.size() >= kBootMaxRecords) return kBootListFull;
  pairs.emplace(std::move(storedSecond), std::move(storedFirst));
  return kBootAdded;
}

}  // namespace sysfile
