// The master boot record as the boot-record repair reads it, and the transforms that recover a stored copy of
// a clean boot sector from where boot viruses hide it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mbr {

constexpr size_t kSectorLength = 512;
using Sector = std::array<uint8_t, kSectorLength>;

// Sector 0 of a disk:
//   0..439    boot code
//   440..445  data: the disk signature Windows gives the disk (440..443), then two bytes (0, or 5A 5A on a
//             copy-protected disk). Never code: imaging and partitioning tools write any value there.
//   446..509  partition table, four 16-byte entries:
//               +0 boot indicator (0x80 = active), +4 partition type,
//               +8 first sector (32-bit little-endian), +12 sector count (32-bit little-endian)
//   510..511  boot signature 55 AA
constexpr size_t kBootCodeLength = 440;
constexpr size_t kDiskSignatureOffset = 440;
constexpr size_t kPartitionTableOffset = 446;
constexpr size_t kPartitionTableLength = 64;
constexpr size_t kPartitionEntryLength = 16;
constexpr int kPartitionEntryCount = 4;

struct PartitionEntry {
  uint8_t bootIndicator;
  uint8_t type;
  uint32_t firstSector;
  uint32_t sectorCount;
};

// index 0..3.
PartitionEntry ReadPartitionEntry(const Sector& s, int index);
bool PartitionTablesEqual(const Sector& a, const Sector& b);
void CopyPartitionTable(const Sector& from, Sector& to);
// Bytes 0..439 are equal.
bool SameBootCode(const Sector& a, const Sector& b);

// Bytes 510 and 511 are 55 AA.
bool HasBootSignature(const Sector& s);
// The first four bytes are those of a known clean boot sector.
bool HasCleanBootStart(const Sector& s);
// The first four bytes are those of a clean boot sector with the two halves of every byte exchanged.
bool HasNibbleSwappedStart(const Sector& s);
// Begins the way ordinary boot code does (33 C0 or 00 BE at the start, or 33 C0 at offset 1, 4 or 5).
bool HasOrdinaryBootStart(const Sector& s);
// A clean copy that can be written back: a known clean start and the boot signature.
inline bool IsCleanCopy(const Sector& s) { return HasCleanBootStart(s) && HasBootSignature(s); }

void SwapNibbles(Sector& s);
// Rotates every byte right by bits (0..7).
void RotateBytesRight(Sector& s, unsigned bits);
// Copies whose first byte was zeroed: 00 C0 8E D0 becomes 33 C0 8E D0. Returns true when it changed s.
bool RestoreZeroedFirstByte(Sector& s);
// The same for every known clean start (00 E9 7D 01 -> 90, 00 00 7C FA -> BE, 00 33 C0 8E, 00 FC 31 C0 and
// 00 EB 09 53 -> FA, and the one above).
bool RestoreAnyZeroedFirstByte(Sector& s);

// A boot loader that reads its saved sector with a BIOS disk call: 31 DB B8 at 62, a non-zero sector number n
// at 65, B9 01 00 at 67 and CD 13 at 73. Returns the sector the copy is kept in (n - 1), or -1.
int LoaderSavedSector(const Sector& s);

}  // namespace mbr
