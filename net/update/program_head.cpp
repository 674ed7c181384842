#include "net/update/program_head.h"

#include <cstring>

namespace RezIru {

namespace {

// The DOS header keeps the file offset of the PE header at 0x3C (e_lfanew, little-endian 32 bits); there stand
// the signature "PE\0\0" and then the file header, whose first field is the 16-bit Machine.
constexpr size_t kLfanewOffset = 0x3C;
constexpr size_t kSignatureLength = 4;
constexpr size_t kMachineLength = 2;

uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

uint16_t PeMachineInBytes(const unsigned char* head, size_t length) {
  if (length < kLfanewOffset + 4 || head[0] != 'M' || head[1] != 'Z') return 0;
  const uint32_t peOffset = ReadLe32(head + kLfanewOffset);
  // Compared without adding to peOffset first: a huge offset must not wrap around.
  if (peOffset > length || length - peOffset < kSignatureLength + kMachineLength) return 0;
  const unsigned char* pe = head + peOffset;
  if (std::memcmp(pe, "PE\0\0", kSignatureLength) != 0) return 0;
  return ReadLe16(pe + kSignatureLength);
}

uint16_t PeMachineOf(BuildArch arch) { return arch == BuildArch::kX64 ? 0x8664 : 0x14C; }

bool IsNewerProgramHead(const unsigned char* served, size_t servedLength, const unsigned char* running,
                        size_t runningLength, BuildArch arch) {
  if (!served || !running || servedLength != kProgramHeadLength || runningLength != kProgramHeadLength) return false;
  if (PeMachineInBytes(served, servedLength) != PeMachineOf(arch)) return false;
  return std::memcmp(served, running, kProgramHeadLength) != 0;
}

}  // namespace RezIru
