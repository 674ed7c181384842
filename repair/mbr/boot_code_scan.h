// Instruction patterns in 16-bit boot code that mark a boot virus, found by disassembling the boot code (bytes
// 0..439) of a sector one instruction at a time (Capstone, 16-bit mode). The disk signature and partition table
// after it are data that any tool may fill: decoding them would let a disk's signature decide the verdict.
#pragma once

#include <cstddef>
#include <cstdint>

#include "repair/mbr/boot_sector.h"

namespace mbr {

struct BootCodeFindings {
  // Both `cmp <memory at displacement 3>, 0x534D` and `cmp <memory at displacement 3>, 0x544E`: a test of the OEM
  // name ("MS", "NT") of a boot sector the virus loaded.
  bool oemNameTest = false;
  // `rdtsc`.
  bool timerRead = false;
  // A `call`, followed into its target, and `cmp <register>, 0xDF` (the A20-gate command): a loader that keeps
  // more of itself in sector 8.
  bool a20Compare = false;
};

// A scan never decodes more instructions than this, so boot code that calls itself cannot hold up the repair.
constexpr int kMaxScanInstructions = 1024;

class BootCodeScanner {
public:
  BootCodeScanner();
  ~BootCodeScanner();
  BootCodeScanner(const BootCodeScanner&) = delete;
  BootCodeScanner& operator=(const BootCodeScanner&) = delete;

  // False when the disassembler could not be set up; Scan then finds nothing.
  bool ok() const { return m_insn != nullptr; }
  BootCodeFindings Scan(const Sector& s);

private:
  bool DecodeAt(const Sector& s, size_t offset, uint64_t address);
  void ScanLinear(const Sector& s, BootCodeFindings& found);
  void ScanFollowingCalls(const Sector& s, BootCodeFindings& found);

  size_t m_handle = 0;  // csh
  void* m_insn = nullptr;  // cs_insn*, reused for every instruction
};

}  // namespace mbr
