#include "repair/mbr/mbr_virus_killer.h"

using mbr::Sector;

namespace {

constexpr uint64_t kFirstSavedSector = 5;        // after the OEM-name test
constexpr uint64_t kFarJumpSavedSector = 61;     // after EA 05 7C 00
constexpr uint64_t kStoredCopySectors[] = {38, 58, 59};
constexpr uint64_t kLoaderSector = 8;

bool StartsWith4(const Sector& s, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return s[0] == a && s[1] == b && s[2] == c && s[3] == d;
}

}  // namespace

// One Run: the open disk, sector 0 as read at the start, and the mode.
struct CMBRVirusKiller::Pass {
  mbr::ISectorDevice& device;
  const Sector& sector0;
  bool repair;
};

CMBRVirusKiller::CMBRVirusKiller(mbr::ISectorDeviceSource& disk, mbr::IBootRecordBackup& backup)
    : m_disk(disk), m_backup(backup) {}

CMBRVirusKiller::~CMBRVirusKiller() = default;

int CMBRVirusKiller::Run(int repair) {
  m_sector8Check = 0;
  std::unique_ptr<mbr::ISectorDevice> device = m_disk.Open(repair != 0);
  if (!device) return 0;
  Sector sector0;
  if (!device->ReadSector(0, sector0) || !mbr::HasBootSignature(sector0)) return 0;

  Pass pass{*device, sector0, repair != 0};
  // Stops at the first success: a repaired sector 0 is never written a second time.
  if (AnalyzeBootCode(pass, sector0)) return 1;
  return CheckSector8(pass);
}

// Analyses the boot code of s. s is sector 0, or sector 8 in the sector-8 check; the restores it leads to keep
// the partition table of s.
int CMBRVirusKiller::AnalyzeBootCode(Pass& pass, const Sector& s) {
  mbr::BootCodeFindings found = m_scanner.Scan(s);
  if (found.a20Compare) m_sector8Check = 1;

  if (!found.timerRead) {
    if (mbr::HasOrdinaryBootStart(s)) {
      if (!found.oemNameTest) return 0;
      return TrySavedBootSector(pass, kFirstSavedSector, s);
    }
    if (StartsWith4(s, 0xEA, 0x05, 0x7C, 0x00)) return TrySavedBootSector(pass, kFarJumpSavedSector, s);
    if (!StartsWith4(s, 0xFA, 0x2E, 0x8C, 0x06) && !StartsWith4(s, 0x2E, 0x8C, 0x06, 0x00)) return 0;
  }

  for (uint64_t index : kStoredCopySectors)
    if (TryStoredCopy(pass, index, s)) return 1;

  int saved = mbr::LoaderSavedSector(s);
  // Sector 0 is the one being replaced, never a copy of itself.
  if (saved <= 0) return 0;
  return TryStoredCopy(pass, static_cast<uint64_t>(saved), s);
}

// A clean boot sector kept as it was, possibly with its first byte zeroed.
int CMBRVirusKiller::TrySavedBootSector(Pass& pass, uint64_t index, const Sector& tableOwner) {
  Sector c;
  if (!pass.device.ReadSector(index, c)) return 0;
  mbr::RestoreZeroedFirstByte(c);
  if (!mbr::IsCleanCopy(c)) return 0;
  return Restore(pass, c, index, tableOwner);
}

// A clean boot sector kept nibble-swapped, or with every byte rotated left by some number of bits.
int CMBRVirusKiller::TryStoredCopy(Pass& pass, uint64_t index, const Sector& tableOwner) {
  Sector read;
  if (!pass.device.ReadSector(index, read)) return 0;
  if (mbr::HasNibbleSwappedStart(read)) {
    Sector c = read;
    mbr::SwapNibbles(c);
    return Restore(pass, c, index, tableOwner);
  }
  // Rotations repeat every 8 bits: 1..7 and then none cover every rotation, smallest first.
  for (unsigned r = 1; r <= 8; ++r) {
    Sector c = read;
    mbr::RotateBytesRight(c, r % 8);
    mbr::RestoreAnyZeroedFirstByte(c);
    if (mbr::IsCleanCopy(c)) return Restore(pass, c, index, tableOwner);
  }
  return 0;
}

// A loader that compared with the A20-gate command may keep the clean sector, or more of itself, in sector 8.
int CMBRVirusKiller::CheckSector8(Pass& pass) {
  if (!m_sector8Check) return 0;
  Sector s8;
  if (!pass.device.ReadSector(kLoaderSector, s8) || !mbr::HasBootSignature(s8)) return 0;
  if (mbr::HasCleanBootStart(s8)) return Restore(pass, s8, kLoaderSector, pass.sector0);
  return AnalyzeBootCode(pass, s8);
}

// Writes candidate to sector 0 with the partition table of tableOwner, when the tables agree or the current
// one is plausible. In detect mode only answers whether it would.
int CMBRVirusKiller::Restore(Pass& pass, Sector candidate, uint64_t source, const Sector& tableOwner) {
  if (!mbr::HasBootSignature(candidate)) return 0;
  // A copy of sector 0's own boot code (imaging and partitioning tools keep them) is no original it hid.
  if (mbr::SameBootCode(candidate, pass.sector0)) return 0;
  if (!mbr::PartitionTablesEqual(candidate, tableOwner)) {
    if (mbr::ReadPartitionEntry(tableOwner, 0).sectorCount == 0 || !ExtendedPartitionHolds(pass, tableOwner))
      return 0;
  }
  if (!pass.repair) return 1;

  mbr::CopyPartitionTable(tableOwner, candidate);
  // The sector being replaced goes to the backup first; without a backup nothing is written.
  Sector current;
  if (!pass.device.ReadSector(0, current)) return 0;
  if (!m_backup.Save(current, source)) return 0;
  if (!pass.device.WriteSector(0, candidate)) return 0;
  Sector written;
  return pass.device.ReadSector(0, written) && written == candidate ? 1 : 0;
}

// Some entry that is not active is an extended partition (0x05, 0x0F) whose first sector carries the boot
// signature.
bool CMBRVirusKiller::ExtendedPartitionHolds(Pass& pass, const Sector& tableOwner) {
  for (int i = 0; i < mbr::kPartitionEntryCount; ++i) {
    mbr::PartitionEntry e = mbr::ReadPartitionEntry(tableOwner, i);
    if (e.bootIndicator == 0x80 || (e.type != 0x05 && e.type != 0x0F)) continue;
    Sector first;
    if (pass.device.ReadSector(e.firstSector, first) && mbr::HasBootSignature(first)) return true;
  }
  return false;
}
