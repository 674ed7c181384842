// Disks in memory for the boot-record tests, and the small synthetic boot codes they are built from (no real
// boot sector: a few instructions each, enough for the patterns and signatures the analysis looks for).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "repair/mbr/sector_device.h"

namespace mbrtest {

using mbr::Sector;

// A sector whose boot code starts with code, the rest of the boot code `nop`, no partitions, and 55 AA.
inline Sector MakeSector(std::initializer_list<uint8_t> code, bool signature = true) {
  Sector s{};
  for (size_t i = 0; i < mbr::kBootCodeLength; ++i) s[i] = 0x90;
  size_t i = 0;
  for (uint8_t b : code) s[i++] = b;
  if (signature) s[510] = 0x55, s[511] = 0xAA;
  return s;
}

inline void PutBytes(Sector& s, size_t offset, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) s[offset++] = b;
}

inline void SetPartition(Sector& s, int index, uint8_t boot, uint8_t type, uint32_t first, uint32_t count) {
  uint8_t* e = s.data() + mbr::kPartitionTableOffset + index * mbr::kPartitionEntryLength;
  for (int i = 0; i < 16; ++i) e[i] = 0;
  e[0] = boot;
  e[4] = type;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<uint8_t>(first >> (8 * i));
    e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
  }
}

inline Sector RotatedLeft(Sector s, unsigned bits) {
  for (uint8_t& b : s) b = static_cast<uint8_t>(b << bits | b >> (8 - bits));
  return s;
}

inline Sector NibbleSwapped(Sector s) {
  mbr::SwapNibbles(s);
  return s;
}

// A disk of sectorCount sectors, all zero until set. Records every sector read; can refuse to open, to write,
// or take writes without keeping them.
class DiskImage : public mbr::ISectorDeviceSource {
public:
  explicit DiskImage(uint64_t sectorCount = 2048) : m_count(sectorCount) {}

  Sector& operator[](uint64_t index) { return m_sectors[index]; }
  Sector Get(uint64_t index) const {
    auto it = m_sectors.find(index);
    return it == m_sectors.end() ? Sector{} : it->second;
  }

  bool openFails = false;
  bool writeFails = false;
  bool writesLost = false;  // WriteSector reports success but the disk keeps its old bytes
  std::vector<uint64_t> reads;
  std::vector<uint64_t> writes;
  std::vector<bool> opensForWriting;

  std::unique_ptr<mbr::ISectorDevice> Open(bool forWriting) override {
    opensForWriting.push_back(forWriting);
    if (openFails) return nullptr;
    return std::unique_ptr<mbr::ISectorDevice>(new Device(*this, forWriting));
  }

private:
  class Device : public mbr::ISectorDevice {
  public:
    Device(DiskImage& disk, bool writable) : m_disk(disk), m_writable(writable) {}
    bool ReadSector(uint64_t index, Sector& out) override {
      m_disk.reads.push_back(index);
      if (index >= m_disk.m_count) return false;
      out = m_disk.Get(index);
      return true;
    }
    bool WriteSector(uint64_t index, const Sector& data) override {
      m_disk.writes.push_back(index);
      if (!m_writable || m_disk.writeFails || index >= m_disk.m_count) return false;
      if (!m_disk.writesLost) m_disk.m_sectors[index] = data;
      return true;
    }

  private:
    DiskImage& m_disk;
    bool m_writable;
  };

  uint64_t m_count;
  std::map<uint64_t, Sector> m_sectors;
};

class MemoryBackup : public mbr::IBootRecordBackup {
public:
  bool fails = false;
  std::vector<std::pair<Sector, uint64_t>> saved;

  bool Save(const Sector& current, uint64_t replacementSource) override {
    if (fails) return false;
    saved.emplace_back(current, replacementSource);
    return true;
  }
};

}  // namespace mbrtest
