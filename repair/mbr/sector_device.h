// What the boot-record repair needs of a disk: whole sectors by number, and a durable copy of the sector it is
// about to replace. The Windows build reads the first physical disk; tests give it disk images.
#pragma once

#include <cstdint>
#include <memory>

#include "repair/mbr/boot_sector.h"

namespace mbr {

class ISectorDevice {
public:
  virtual ~ISectorDevice() = default;
  // One whole sector at byte offset index * 512; false when it cannot be read whole (also past the disk's end).
  virtual bool ReadSector(uint64_t index, Sector& out) = 0;
  virtual bool WriteSector(uint64_t index, const Sector& data) = 0;
};

class ISectorDeviceSource {
public:
  virtual ~ISectorDeviceSource() = default;
  // Null when the disk cannot be opened (no administrator rights, no disk).
  virtual std::unique_ptr<ISectorDevice> Open(bool forWriting) = 0;
};

class IBootRecordBackup {
public:
  virtual ~IBootRecordBackup() = default;
  // Keeps the sector about to be overwritten, flushed to stable storage, with the number of the sector its
  // replacement came from. False when that could not be done; then nothing may be written.
  virtual bool Save(const Sector& current, uint64_t replacementSource) = 0;
};

}  // namespace mbr
