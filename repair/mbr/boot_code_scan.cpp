#include "repair/mbr/boot_code_scan.h"

#include <capstone/capstone.h>

#include <cstdint>

namespace mbr {
namespace {

// Boot code runs at 0000:7C00; the linear scan decodes at that address. The call-following scan decodes at the
// sector offset itself, so that a call's target is an offset into the sector.
constexpr uint64_t kLoadAddress = 0x7C00;

bool IsMemoryAtDisplacement3(const cs_x86_op& op) { return op.type == X86_OP_MEM && op.mem.disp == 3; }

// Capstone gives the immediate as the processor uses it; the patterns compare its low 16 bits, signed, so that a
// sign-extended byte (83 F8 DF, cmp ax, -0x21) is not 0xDF while 3C DF and 3D DF 00 are.
int16_t Immediate16(const cs_x86_op& op) { return static_cast<int16_t>(static_cast<uint16_t>(op.imm)); }

}  // namespace

BootCodeScanner::BootCodeScanner() {
  csh handle = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) != CS_ERR_OK) return;
  if (cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON) != CS_ERR_OK) {
    cs_close(&handle);
    return;
  }
  m_insn = cs_malloc(handle);
  if (!m_insn) {
    cs_close(&handle);
    return;
  }
  m_handle = handle;
}

BootCodeScanner::~BootCodeScanner() {
  if (!m_insn) return;
  cs_free(static_cast<cs_insn*>(m_insn), 1);
  csh handle = m_handle;
  cs_close(&handle);
}

BootCodeFindings BootCodeScanner::Scan(const Sector& s) {
  BootCodeFindings found;
  if (!ok()) return found;
  ScanLinear(s, found);
  ScanFollowingCalls(s, found);
  return found;
}

// Decodes the instruction at offset into m_insn, reading nothing past the boot code: an instruction that would
// run on into the disk signature does not decode. False when the bytes there do not decode.
bool BootCodeScanner::DecodeAt(const Sector& s, size_t offset, uint64_t address) {
  const uint8_t* code = s.data() + offset;
  size_t size = kBootCodeLength - offset;
  auto* insn = static_cast<cs_insn*>(m_insn);
  return cs_disasm_iter(m_handle, &code, &size, &address, insn) && insn->size != 0;
}

// Decodes from offset 0 to the end of the boot code; a byte that does not decode is skipped. Ends early once
// both the OEM-name test and a timer read have been seen.
void BootCodeScanner::ScanLinear(const Sector& s, BootCodeFindings& found) {
  auto* insn = static_cast<cs_insn*>(m_insn);
  bool seenMs = false, seenNt = false;
  size_t offset = 0;
  for (int n = 0; n < kMaxScanInstructions && offset < kBootCodeLength; ++n) {
    if (!DecodeAt(s, offset, kLoadAddress + offset)) {
      ++offset;
      continue;
    }
    offset += insn->size;
    if (insn->id == X86_INS_RDTSC) {
      found.timerRead = true;
    } else if (!found.oemNameTest && insn->id == X86_INS_CMP) {
      const cs_x86& x = insn->detail->x86;
      if (x.op_count == 2 && IsMemoryAtDisplacement3(x.operands[0]) && x.operands[1].type == X86_OP_IMM) {
        uint16_t value = static_cast<uint16_t>(x.operands[1].imm);
        if (value == 0x534D) seenMs = true;
        if (value == 0x544E) seenNt = true;
        found.oemNameTest = seenMs && seenNt;
      }
    }
    if (found.timerRead && found.oemNameTest) return;
  }
}

// Decodes from offset 0 and jumps to the target of every direct near call. Far and indirect calls count as
// calls but are not followed. A call whose target lies outside the boot code (in the data after it, or past
// the sector) counts as a call and then ends the scan.
void BootCodeScanner::ScanFollowingCalls(const Sector& s, BootCodeFindings& found) {
  auto* insn = static_cast<cs_insn*>(m_insn);
  bool seenCall = false, seenCompare = false;
  size_t offset = 0;
  for (int n = 0; n < kMaxScanInstructions && offset < kBootCodeLength; ++n) {
    if (!DecodeAt(s, offset, offset)) {
      ++offset;
      continue;
    }
    size_t next = offset + insn->size;
    const cs_x86& x = insn->detail->x86;
    bool leavesCode = false;
    if (insn->id == X86_INS_CALL || insn->id == X86_INS_LCALL) {
      seenCall = true;
      if (insn->id == X86_INS_CALL && x.op_count == 1 && x.operands[0].type == X86_OP_IMM) {
        // Capstone reports the target (wrapped to 16 bits), not the displacement.
        int16_t displacement = static_cast<int16_t>(static_cast<uint16_t>(x.operands[0].imm - next));
        long target = static_cast<long>(next) + displacement;
        if (target < 0 || target >= static_cast<long>(kBootCodeLength))
          leavesCode = true;
        else
          next = static_cast<size_t>(target);
      }
    } else if (insn->id == X86_INS_CMP && x.op_count == 2 && x.operands[0].type == X86_OP_REG &&
               x.operands[1].type == X86_OP_IMM && Immediate16(x.operands[1]) == 0xDF) {
      seenCompare = true;
    }
    if (seenCall && seenCompare) {
      found.a20Compare = true;
      return;
    }
    if (leavesCode) return;
    offset = next;
  }
}

}  // namespace mbr
