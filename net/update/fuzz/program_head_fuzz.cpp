// Fuzzes the update decision with what a hostile or broken download server could send: no read past the
// answer's length (libFuzzer's exact-size block) or past the head, and an update only for a whole 512-byte head of
// a program of each build that differs from the running one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/update/program_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char running[RezIru::kProgramHeadLength] = {'M', 'Z'};
  for (RezIru::BuildArch arch : {RezIru::BuildArch::kX86, RezIru::BuildArch::kX64}) {
    if (!RezIru::IsNewerProgramHead(data, size, running, sizeof running, arch)) continue;
    if (size != RezIru::kProgramHeadLength || data[0] != 'M' || data[1] != 'Z' ||
        std::memcmp(data, running, size) == 0) {
      std::abort();
    }
    uint32_t pe = 0;
    std::memcpy(&pe, data + 0x3C, 4);  // little-endian hosts only, as every fuzzing host here
    if (pe > size - 6 || std::memcmp(data + pe, "PE\0\0", 4) != 0 ||
        (data[pe + 4] | data[pe + 5] << 8) != RezIru::PeMachineOf(arch)) {
      std::abort();
    }
  }
  return 0;
}
