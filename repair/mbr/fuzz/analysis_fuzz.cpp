// libFuzzer target: random sectors and disks through the whole boot-record analysis, in both modes.
// Input: one flag byte (bit 0 repair, bit 1 every sector gets 55 AA, bit 2 the backup fails), then the disk's
// distinct sectors, 512 bytes each (the last one zero-padded). Sector 0 is the first; sector i > 0 is
// sector 1 + i mod (n - 1) of the input, so every number the analysis reads has content. Each sector lives in an
// allocation of exactly 512 bytes, so AddressSanitizer sees any read past one.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "repair/mbr/mbr_virus_killer.h"

namespace {

using Block = std::unique_ptr<uint8_t[]>;

Block NewBlock(const uint8_t* from, size_t length) {
  Block b(new uint8_t[mbr::kSectorLength]);
  std::memset(b.get(), 0, mbr::kSectorLength);
  std::memcpy(b.get(), from, length);
  return b;
}

class FuzzDisk : public mbr::ISectorDeviceSource, public mbr::ISectorDevice {
public:
  FuzzDisk(const uint8_t* data, size_t size, bool sign) {
    for (size_t at = 0; at < size || m_input.empty(); at += mbr::kSectorLength) {
      size_t n = at < size ? std::min(mbr::kSectorLength, size - at) : 0;
      m_input.push_back(NewBlock(data + at, n));
      if (sign) m_input.back()[510] = 0x55, m_input.back()[511] = 0xAA;
    }
  }

  std::unique_ptr<mbr::ISectorDevice> Open(bool) override {
    struct Handle : mbr::ISectorDevice {
      explicit Handle(FuzzDisk& d) : disk(d) {}
      bool ReadSector(uint64_t i, mbr::Sector& out) override { return disk.ReadSector(i, out); }
      bool WriteSector(uint64_t i, const mbr::Sector& s) override { return disk.WriteSector(i, s); }
      FuzzDisk& disk;
    };
    return std::unique_ptr<mbr::ISectorDevice>(new Handle(*this));
  }

  bool ReadSector(uint64_t index, mbr::Sector& out) override {
    if (index >= kSectorCount) return false;
    auto written = m_written.find(index);
    const uint8_t* from = written != m_written.end() ? written->second.get() : Input(index);
    std::memcpy(out.data(), from, mbr::kSectorLength);
    return true;
  }

  bool WriteSector(uint64_t index, const mbr::Sector& data) override {
    if (index >= kSectorCount) return false;
    m_written[index] = NewBlock(data.data(), data.size());
    return true;
  }

private:
  static constexpr uint64_t kSectorCount = uint64_t{1} << 32;

  const uint8_t* Input(uint64_t index) const {
    if (index == 0 || m_input.size() == 1) return m_input[0].get();
    return m_input[1 + index % (m_input.size() - 1)].get();
  }

  std::vector<Block> m_input;
  std::map<uint64_t, Block> m_written;
};

class FuzzBackup : public mbr::IBootRecordBackup {
public:
  explicit FuzzBackup(bool fails) : m_fails(fails) {}
  bool Save(const mbr::Sector&, uint64_t) override { return !m_fails; }

private:
  bool m_fails;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = data[0];
  FuzzDisk disk(data + 1, size - 1, flags & 2);
  FuzzBackup backup(flags & 4);
  CMBRVirusKiller killer(disk, backup);
  killer.Run(flags & 1);
  return 0;
}
