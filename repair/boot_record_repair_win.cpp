/*
 * Second-process boot repair: Run(0) detects, then Run(1) runs only when detection found
 * something.
 */
#include "repair/boot_record_repair.h"

void RunSecondProcessBootRepair(IBootRecordRepair& bootRecord) {
  if (bootRecord.Run(0)) bootRecord.Run(1);
}

void RunSecondProcessBootRepair() {
  CSystemBootRecordRepair bootRecord;
  RunSecondProcessBootRepair(bootRecord);
}
