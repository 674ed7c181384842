/*
 * Reads fields of a 512-byte sector and recovers stored boot-sector copies by fixed byte
 * transforms. The start tables serve both the clean-copy tests and the zeroed-first-byte restore,
 * so an entry added to kCleanStarts is restored as well.
 */
#include "repair/mbr/boot_sector.h"

#include <cstring>

namespace mbr {
namespace {

using Start = std::array<uint8_t, 4>;

// Bytes 1..3 of each entry are also the key RestoreAnyZeroedFirstByte matches on. If two entries
// shared those three bytes, only the first could ever be restored.
constexpr Start kCleanStarts[] = {
    {0x33, 0xC0, 0x8E, 0xD0}, {0x90, 0xE9, 0x7D, 0x01}, {0xBE, 0x00, 0x7C, 0xFA},
    {0xFA, 0x33, 0xC0, 0x8E}, {0xFA, 0xFC, 0x31, 0xC0}, {0xFA, 0xEB, 0x09, 0x53},
};
// Each entry is a kCleanStarts entry with the two nibbles of every byte exchanged: 33 C0 8E D0
// becomes 33 0C E8 0D.
constexpr Start kNibbleSwappedStarts[] = {
    {0x33, 0x0C, 0xE8, 0x0D}, {0x09, 0x9E, 0xD7, 0x10}, {0xEB, 0x00, 0xC7, 0xAF},
    {0xAF, 0x33, 0x0C, 0xE8}, {0xAF, 0xCF, 0x13, 0x0C},
};

bool StartsWith(const Sector& s, const Start& start) { return std::memcmp(s.data(), start.data(), 4) == 0; }

template <size_t N>
bool StartsWithAny(const Sector& s, const Start (&starts)[N]) {
  for (const Start& start : starts)
    if (StartsWith(s, start)) return true;
  return false;
}

// Builds the value from bytes regardless of host byte order: 01 00 00 00 gives 1.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Stops at the first mismatch and does no bounds test, so callers keep offset plus the list length
// within 512.
bool BytesAt(const Sector& s, size_t offset, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes)
    if (s[offset++] != b) return false;
  return true;
}

}  // namespace

PartitionEntry ReadPartitionEntry(const Sector& s, int index) {
  // index is not checked; 0..3 give entry offsets 446, 462, 478 and 494.
  const uint8_t* e = s.data() + kPartitionTableOffset + static_cast<size_t>(index) * kPartitionEntryLength;
  return PartitionEntry{e[0], e[4], ReadLe32(e + 8), ReadLe32(e + 12)};
}

bool PartitionTablesEqual(const Sector& a, const Sector& b) {
  return std::memcmp(a.data() + kPartitionTableOffset, b.data() + kPartitionTableOffset, kPartitionTableLength) ==
         0;
}

void CopyPartitionTable(const Sector& from, Sector& to) {
  std::memcpy(to.data() + kPartitionTableOffset, from.data() + kPartitionTableOffset, kPartitionTableLength);
}

bool SameBootCode(const Sector& a, const Sector& b) {
  return std::memcmp(a.data(), b.data(), kBootCodeLength) == 0;
}

bool HasBootSignature(const Sector& s) { return s[510] == 0x55 && s[511] == 0xAA; }
bool HasCleanBootStart(const Sector& s) { return StartsWithAny(s, kCleanStarts); }
bool HasNibbleSwappedStart(const Sector& s) { return StartsWithAny(s, kNibbleSwappedStarts); }

bool HasOrdinaryBootStart(const Sector& s) {
  return BytesAt(s, 0, {0x33, 0xC0}) || BytesAt(s, 0, {0x00, 0xBE}) || BytesAt(s, 1, {0x33, 0xC0}) ||
         BytesAt(s, 4, {0x33, 0xC0}) || BytesAt(s, 5, {0x33, 0xC0});
}

void SwapNibbles(Sector& s) {
  // Swapping twice gives back the original: 0x3C becomes 0xC3 and then 0x3C again.
  for (uint8_t& b : s) b = static_cast<uint8_t>(b << 4 | b >> 4);
}

void RotateBytesRight(Sector& s, unsigned bits) {
  // Only the low three bits count, so 9 rotates by 1 and 8 rotates by nothing.
  bits &= 7;
  if (bits == 0) return;
  // For example, 0x81 rotated right by 1 gives 0x40 | 0x80 = 0xC0.
  for (uint8_t& b : s) b = static_cast<uint8_t>(b >> bits | b << (8 - bits));
}

bool RestoreZeroedFirstByte(Sector& s) {
  if (s[0] != 0 || !StartsWith(s, {0x00, 0xC0, 0x8E, 0xD0})) return false;
  s[0] = 0x33;
  return true;
}

bool RestoreAnyZeroedFirstByte(Sector& s) {
  if (s[0] != 0) return false;
  for (const Start& clean : kCleanStarts) {
    // Compares bytes 1..3 only, since byte 0 is the zeroed one; the first table entry that matches
    // wins.
    if (std::memcmp(s.data() + 1, clean.data() + 1, 3) == 0) {
      s[0] = clean[0];
      return true;
    }
  }
  return false;
}

int LoaderSavedSector(const Sector& s) {
  // Bytes 66 and 70..72 are not compared, so any values there still match.
  if (!BytesAt(s, 62, {0x31, 0xDB, 0xB8}) || s[65] == 0 || !BytesAt(s, 67, {0xB9, 0x01, 0x00}) ||
      !BytesAt(s, 73, {0xCD, 0x13}))
    return -1;
  // A sector number of 1..255 gives 1 less, 0..254; a result of 0 is ignored by AnalyzeBootCode.
  return s[65] - 1;
}

}  // namespace mbr
