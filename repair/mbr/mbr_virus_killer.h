// Recognises a master boot record replaced by a boot virus, finds the clean boot sector the virus kept
// elsewhere on the disk (often rotated or nibble-swapped), and writes it back to sector 0 with the current
// partition table.
#pragma once

#include "repair/boot_record_check.h"
#include "repair/mbr/boot_code_scan.h"
#include "repair/mbr/sector_device.h"

class CMBRVirusKiller : public IBootRecordRepair {
public:
  CMBRVirusKiller(mbr::ISectorDeviceSource& disk, mbr::IBootRecordBackup& backup);
  virtual ~CMBRVirusKiller();

  // repair 0: detect only; 1: detect and repair. Non-zero when an infected boot record was recognised and,
  // when repairing, the clean copy is in sector 0 (written and read back equal). 0 when the disk cannot be
  // opened, sector 0 cannot be read whole or lacks the boot signature, or nothing was found.
  int Run(int repair) override;

private:
  struct Pass;

  int AnalyzeBootCode(Pass& pass, const mbr::Sector& s);
  int TrySavedBootSector(Pass& pass, uint64_t index, const mbr::Sector& tableOwner);
  int TryStoredCopy(Pass& pass, uint64_t index, const mbr::Sector& tableOwner);
  int CheckSector8(Pass& pass);
  int Restore(Pass& pass, mbr::Sector candidate, uint64_t source, const mbr::Sector& tableOwner);
  bool ExtendedPartitionHolds(Pass& pass, const mbr::Sector& tableOwner);

  mbr::ISectorDeviceSource& m_disk;
  mbr::IBootRecordBackup& m_backup;
  mbr::BootCodeScanner m_scanner;
  // Set when sector 0's boot code calls into code that compares with the A20-gate command: the loader keeps
  // more of itself, and possibly the clean copy, in sector 8.
  int m_sector8Check = 0;
};
