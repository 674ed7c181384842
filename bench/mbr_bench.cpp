// Boot-record analysis throughput: sectors analysed per second (CMBRVirusKiller::Run in detect mode) on
// synthetic code-like sectors that carry the boot signature. Random bytes mostly stop at the signature check,
// so the sectors here are strings of ordinary 16-bit instructions, some with calls the scan follows.
// Usage: mbr-bench [seconds]   (default 3)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "repair/mbr/mbr_virus_killer.h"

namespace {

using mbr::Sector;

Sector CodeLikeSector(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 15);
  Sector s{};
  size_t at = 0;
  auto put = [&](std::initializer_list<int> bytes) {
    for (int b : bytes)
      if (at < mbr::kBootCodeLength) s[at++] = static_cast<uint8_t>(b < 0 ? byte(rng) : b);
  };
  put({0x33, 0xC0, 0x8E, 0xD0});  // an ordinary start: the analysis runs all its scans
  while (at < mbr::kBootCodeLength) {
    switch (pick(rng)) {  // -1 stands for a random byte
      case 0: put({0xB8 + (byte(rng) & 7), -1, -1}); break;             // mov r16, imm16
      case 1: put({0x8B, 0xC0 + (byte(rng) & 0x3F)}); break;            // mov r16, r16
      case 2: put({0x3C, -1}); break;                                    // cmp al, imm8
      case 3: put({0x74, byte(rng) & 0x1F}); break;                      // jz short
      case 4: put({0xCD, 0x13}); break;                                  // int 13h
      case 5: put({0xE8, byte(rng) & 0x3F, 0x00}); break;                // call forward
      case 6: put({0x50 + (byte(rng) & 7)}); break;                      // push r16
      case 7: put({0x58 + (byte(rng) & 7)}); break;                      // pop r16
      case 8: put({0x81, 0x3E, -1, -1, -1, -1}); break;                  // cmp word [mem], imm16
      case 9: put({0x8A, 0x07}); break;                                  // mov al, [bx]
      case 10: put({0xAC}); break;                                       // lodsb
      case 11: put({0xE2, 0xF0 + (byte(rng) & 0x0F)}); break;            // loop back
      case 12: put({0xC3}); break;                                       // ret
      case 13: put({0xE4, 0x64}); break;                                 // in al, 64h
      case 14: put({0x26, 0x89, 0x1E, -1, -1}); break;                   // mov es:[mem], bx
      default: put({0xFA}); break;                                       // cli
    }
  }
  s[446] = 0x80, s[450] = 0x07, s[454] = 63, s[458] = 0x80;
  s[510] = 0x55, s[511] = 0xAA;
  return s;
}

// Sector 0 from the pool; every other sector a fixed code-like sector, so the follow-up reads cost a copy.
class BenchDisk : public mbr::ISectorDeviceSource, public mbr::ISectorDevice {
public:
  Sector sector0{}, other{};
  std::unique_ptr<mbr::ISectorDevice> Open(bool) override {
    struct Handle : mbr::ISectorDevice {
      explicit Handle(BenchDisk& d) : disk(d) {}
      bool ReadSector(uint64_t i, Sector& out) override { return disk.ReadSector(i, out); }
      bool WriteSector(uint64_t, const Sector&) override { return false; }
      BenchDisk& disk;
    };
    return std::unique_ptr<mbr::ISectorDevice>(new Handle(*this));
  }
  bool ReadSector(uint64_t index, Sector& out) override {
    out = index == 0 ? sector0 : other;
    return true;
  }
  bool WriteSector(uint64_t, const Sector&) override { return false; }
};

struct NoBackup : mbr::IBootRecordBackup {
  bool Save(const Sector&, uint64_t) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::mt19937 rng(20100830);
  std::vector<Sector> pool;
  for (int i = 0; i < 1024; ++i) pool.push_back(CodeLikeSector(rng));

  BenchDisk disk;
  disk.other = CodeLikeSector(rng);
  NoBackup backup;
  CMBRVirusKiller killer(disk, backup);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  uint64_t analysed = 0, found = 0;
  double elapsed = 0;
  do {
    for (int i = 0; i < 256; ++i, ++analysed) {
      disk.sector0 = pool[analysed % pool.size()];
      found += killer.Run(0) ? 1 : 0;
    }
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  std::printf("mbr-bench: %llu sectors in %.2f s: %.0f sectors analysed per second (%llu flagged)\n",
              static_cast<unsigned long long>(analysed), elapsed, analysed / elapsed,
              static_cast<unsigned long long>(found));
  return 0;
}
