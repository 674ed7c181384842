// The first physical disk as a sector device, and the backup folder as the keeper of the replaced sector 0.
#pragma once

#include "repair/mbr/sector_device.h"

namespace mbr {

// "\\.\PhysicalDrive0", shared for reading and writing; opened for writing only to repair.
class CPhysicalDrive0 : public ISectorDeviceSource {
public:
  std::unique_ptr<ISectorDevice> Open(bool forWriting) override;
};

// A new file "MBR_sector0_from_<n>-<time>-<process>-<counter>.bin" in the backup folder: the 512 bytes of
// sector 0 as they were before the clean copy from sector n replaced them.
class CBackupFolderBootRecordBackup : public IBootRecordBackup {
public:
  bool Save(const Sector& current, uint64_t replacementSource) override;
};

}  // namespace mbr
