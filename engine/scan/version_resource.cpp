/*
 * Walks a PE image held in memory to find the file offset and length of its first version
 * resource, with every header and tree field read through a Reader that checks bounds and decodes
 * little-endian. FindVersionResource reads the DOS and PE headers and takes the resource data
 * directory. RvaToOffset then maps that RVA to a file offset through the section table. From there
 * the walk descends with DirectoryEntry through type 16, the first name and the first language to
 * a data entry, whose RVA is mapped the same way. The tree walk uses a second Reader cut at the
 * end of the resource section's raw data. IsWideVersionBlock separately checks the header of a
 * version block taken from those bytes.
 */
#include "engine/scan/version_resource.h"

namespace vplug {
namespace {

constexpr uint32_t kRtVersion = 16;
constexpr size_t kSectionHeaderLength = 40;
constexpr uint32_t kMaxSections = 96;  // the loader's own limit

// Every read goes through Has first, so a field that would straddle the end of the bytes makes the
// caller fail rather than read past them.
class Reader {
public:
  Reader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}
  // The overflow-free form checks offset against the length, then count against what is left, and
  // never adds the two. For example, offset 0xFFFFFFFE with count 4 fails on the first test
  // instead of wrapping. The uint64_t parameters let 32-bit size_t offsets widen without loss.
  bool Has(uint64_t offset, uint64_t count) const { return offset <= m_length && count <= m_length - offset; }
  size_t Length() const { return m_length; }
  bool U16(size_t offset, uint32_t* value) const {
    if (!Has(offset, 2)) return false;
    *value = m_bytes[offset] | m_bytes[offset + 1] << 8;
    return true;
  }
  bool U32(size_t offset, uint32_t* value) const {
    if (!Has(offset, 4)) return false;
    *value = static_cast<uint32_t>(m_bytes[offset]) | static_cast<uint32_t>(m_bytes[offset + 1]) << 8 |
             static_cast<uint32_t>(m_bytes[offset + 2]) << 16 | static_cast<uint32_t>(m_bytes[offset + 3]) << 24;
    return true;
  }

private:
  const uint8_t* m_bytes;
  size_t m_length;
};

// The file offset of the section table and its entry count. FindVersionResource fills it only
// after checking that all count*40 header bytes lie within the image.
struct Sections {
  size_t table = 0;
  uint32_t count = 0;
};

// The file offset of an RVA lying in a section's raw data, with the raw bytes left from there.
bool RvaToOffset(const Reader& r, const Sections& s, uint32_t rva, size_t* offset, size_t* left) {
  for (uint32_t i = 0; i < s.count; ++i) {
    size_t header = s.table + i * kSectionHeaderLength;
    uint32_t virtualAddress, rawSize, rawOffset;
    if (!r.U32(header + 12, &virtualAddress) || !r.U32(header + 16, &rawSize) || !r.U32(header + 20, &rawOffset))
      return false;
    // The subtraction is done only after rva >= virtualAddress is known, so it cannot wrap.
    if (rva < virtualAddress || rva - virtualAddress >= rawSize) continue;
    uint64_t at = static_cast<uint64_t>(rawOffset) + (rva - virtualAddress);  // no wrap on 32-bit hosts
    // This checks only that the start lies within the image. The remaining raw size may still run
    // past the end of the file, so each caller bounds its own reads again.
    if (!r.Has(0, at)) return false;
    *offset = static_cast<size_t>(at);
    *left = rawSize - (rva - virtualAddress);
    return true;
  }
  return false;
}

// The entry of a resource directory with the given ID (or the first entry when first is set): its offset
// word, relative to the resource root.
bool DirectoryEntry(const Reader& r, size_t root, size_t directory, bool first, uint32_t id, uint32_t* target) {
  uint32_t named, ids;
  if (!r.U16(root + directory + 12, &named) || !r.U16(root + directory + 14, &ids)) return false;
  // The two 16-bit counts cap the loop at 131070 entries, and each entry read is bounds-checked.
  for (uint32_t i = 0; i < named + ids; ++i) {
    size_t entry = root + directory + 16 + 8 * static_cast<size_t>(i);
    uint32_t name, data;
    if (!r.U32(entry, &name) || !r.U32(entry + 4, &data)) return false;
    if (first || (i >= named && !(name & 0x80000000u) && name == id)) {
      *target = data;
      return true;
    }
  }
  return false;
}

}  // namespace

bool FindVersionResource(const uint8_t* image, size_t length, size_t* offset, size_t* size) {
  Reader r(image, length);
  uint32_t magic, peOffset, signature;
  if (!r.U16(0, &magic) || magic != 0x5A4D || !r.U32(0x3C, &peOffset)) return false;
  if (!r.U32(peOffset, &signature) || signature != 0x00004550) return false;
  // The signature read has already proved that peOffset + 4 is within the length, so this sum
  // cannot wrap. Later offsets that overshoot simply fail their reads.
  const size_t fileHeader = static_cast<size_t>(peOffset) + 4;
  const size_t optional = fileHeader + 20;
  uint32_t sectionCount, optionalSize, optionalMagic;
  if (!r.U16(fileHeader + 2, &sectionCount) || !r.U16(fileHeader + 16, &optionalSize) ||
      !r.U16(optional, &optionalMagic) || sectionCount > kMaxSections)
    return false;
  size_t directories;
  // The optional-header magic alone decides where the data-directory count sits: 92 for PE32, 108
  // for PE32+.
  if (optionalMagic == 0x10B) directories = 92;
  else if (optionalMagic == 0x20B) directories = 108;
  else return false;
  uint32_t directoryCount, resourceRva;
  // The directory count must exceed 2 for entry 2, the resources, to exist. The declared
  // optional-header size must also reach the end of that entry, so its RVA is never read from the
  // section table that follows. An RVA of 0 means there are no resources.
  if (!r.U32(optional + directories, &directoryCount) || directoryCount <= 2 ||
      optionalSize < directories + 4 + 3 * 8 || !r.U32(optional + directories + 4 + 2 * 8, &resourceRva) ||
      resourceRva == 0)
    return false;
  Sections sections{optional + optionalSize, sectionCount};
  if (!r.Has(sections.table, sectionCount * kSectionHeaderLength)) return false;

  size_t root, rootLeft;
  if (!RvaToOffset(r, sections, resourceRva, &root, &rootLeft)) return false;
  // Since root <= length, length - root cannot underflow. Reads through this Reader stop at
  // whichever comes first, the section's raw end or the file's end.
  Reader resources(image, rootLeft < length - root ? root + rootLeft : length);  // stay in the section
  // Type, then name, then language: the first two must be subdirectories, the last a data entry.
  uint32_t step = 0, directory = 0;
  // Level 0 looks for ID 16. Levels 1 and 2 take the first entry. In the synthetic test image this
  // goes from the root to 0x18, then 0x30, then the data entry at 0x48.
  for (int level = 0; level < 3; ++level) {
    if (!DirectoryEntry(resources, root, directory, level > 0, kRtVersion, &step)) return false;
    bool isDirectory = (step & 0x80000000u) != 0;
    // The first two steps must carry the subdirectory bit and the third must not, so a tree with
    // an extra or missing level is refused.
    if (isDirectory != (level < 2)) return false;
    directory = step & 0x7FFFFFFFu;
  }
  uint32_t dataRva, dataSize;
  // The data entry's own 8 bytes are read through the section-bounded Reader.
  if (!resources.U32(root + directory, &dataRva) || !resources.U32(root + directory + 4, &dataSize)) return false;
  size_t dataOffset, dataLeft;
  // The data RVA is mapped through the whole-image Reader, since the data may sit in another
  // section. dataSize <= dataLeft keeps the data inside that section's raw bytes, and Has keeps it
  // inside the file. The outputs are written only after every check passes, so they stay untouched
  // on false.
  if (!RvaToOffset(r, sections, dataRva, &dataOffset, &dataLeft) || dataSize == 0 || dataSize > dataLeft ||
      !r.Has(dataOffset, dataSize))
    return false;
  *offset = dataOffset;
  *size = dataSize;
  return true;
}

bool IsWideVersionBlock(const uint8_t* block, size_t size) {
  static const char kKey[] = "VS_VERSION_INFO";
  // sizeof counts the terminator: 15 characters plus 1, so 16 UTF-16 units.
  const size_t keyLength = sizeof kKey;  // with its terminator, in UTF-16 units
  // 6 + 16*2 = 38 bytes: the three 16-bit words, then the key.
  const size_t header = 6 + keyLength * 2;
  // The size check comes first so that the length word and every key byte read below are within
  // the block.
  if (size < header) return false;
  const size_t declared = static_cast<size_t>(block[0] | block[1] << 8);
  // The declared length must cover at least the header and may not claim more than the block
  // holds.
  if (declared < header || declared > size) return false;
  // Each key character must appear as its ASCII byte followed by a zero high byte, the terminator
  // included.
  for (size_t i = 0; i < keyLength; ++i)
    if (block[6 + i * 2] != static_cast<uint8_t>(kKey[i]) || block[7 + i * 2] != 0) return false;
  return true;
}

}  // namespace vplug
