// The boot-record repair as the repair sequence drives it: Run(0) detects, Run(1) repairs; non-zero when the
// virus was found (detect) or removed (repair).
#pragma once

struct IBootRecordRepair {
  virtual int Run(int repair) = 0;

protected:
  ~IBootRecordRepair() = default;
};
