// The boot-record repair of this machine, as the repair sequence (steps 8 and 9) and the second-process mode
// run it.
#pragma once

#include "repair/boot_record_check.h"
#include "repair/mbr/mbr_virus_killer.h"
#include "repair/mbr/physical_drive_win.h"

// CMBRVirusKiller over "\\.\PhysicalDrive0", keeping each replaced sector 0 in the backup folder.
class CSystemBootRecordRepair : public IBootRecordRepair {
public:
  int Run(int repair) override { return m_killer.Run(repair); }

private:
  mbr::CPhysicalDrive0 m_disk;
  mbr::CBackupFolderBootRecordBackup m_backup;
  CMBRVirusKiller m_killer{m_disk, m_backup};
};

// The second-process mode: Run(0), and Run(1) when that found the virus. The caller then ends the process with 0.
void RunSecondProcessBootRepair();
void RunSecondProcessBootRepair(IBootRecordRepair& bootRecord);
