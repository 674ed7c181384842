/*
 * Walks a PE image held in memory to the fixed file version in its version resource. ReadPeVersion
 * checks the headers and finds the resource data directory. RvaToOffset maps addresses to file
 * offsets through the section table, and FindEntry descends the type, name and language
 * directories. The VS_VERSION_INFO block is then checked and its two version words read. Every
 * read goes through one Bytes object whose ok flag stays false once set false, so a run of reads
 * can be checked once.
 */
#include "server/publish/pe_version.h"

#include "net/update/program_head.h"

#include <cstring>

namespace tessaro::publish {
namespace {

constexpr uint16_t kMachineI386 = 0x014c;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMagicPe32 = 0x10b;
constexpr uint16_t kMagicPe32Plus = 0x20b;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kFixedSignature = 0xfeef04bd;
constexpr size_t kFixedInfoLength = 52;
constexpr size_t kSectionLength = 40;

// Reads within [0, length) only; every failed read leaves ok false.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t length) : data_(data), length_(length) {}
    // Subtracting from length_, instead of adding to offset, keeps the test free of overflow for
    // any 64-bit offset and count.
    bool Has(uint64_t offset, uint64_t count) const { return offset <= length_ && count <= length_ - offset; }
    uint16_t U16(uint64_t offset)
    {
        if (!Has(offset, 2)) {
            ok = false;
            return 0;
        }
        return static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    // Little-endian, built from two 16-bit halves. A failure in either half leaves ok false.
    uint32_t U32(uint64_t offset) { return U16(offset) | static_cast<uint32_t>(U16(offset + 2)) << 16; }
    bool ok = true;

private:
    const uint8_t* data_;
    size_t length_;
};

struct Sections {
    uint64_t table = 0;
    uint16_t count = 0;
};

// The file offset of `size` bytes at `rva`, when one section holds them all in its raw data.
bool RvaToOffset(Bytes& bytes, const Sections& sections, uint32_t rva, uint32_t size, uint64_t& offset)
{
    for (uint16_t i = 0; i < sections.count; ++i) {
        const uint64_t entry = sections.table + uint64_t{i} * kSectionLength;
        // The section header fields used here: VirtualAddress at 12, SizeOfRawData at 16 and
        // PointerToRawData at 20.
        const uint32_t address = bytes.U32(entry + 12);
        const uint32_t rawSize = bytes.U32(entry + 16);
        const uint32_t rawPointer = bytes.U32(entry + 20);
        if (!bytes.ok)
            return false;
        // The whole range must lie in one section's raw data. With address 0x1000, raw size 0x200
        // and raw pointer 0x400, rva 0x1080 with size 0x100 fits (0x100 <= 0x180) and maps to
        // offset 0x480.
        if (rva >= address && uint64_t{rva} - address <= rawSize && uint64_t{size} <= rawSize - (uint64_t{rva} - address)) {
            offset = uint64_t{rawPointer} + (rva - address);
            return bytes.Has(offset, size);
        }
    }
    return false;
}

// The offset (from the tree's start) of the first entry of the directory at `directory`, or of its entry with id
// `id` when `id` is given; its OffsetToData. False when there is none.
bool FindEntry(Bytes& bytes, uint64_t tree, uint64_t treeSize, uint32_t directory, const uint32_t* id,
               uint32_t& target)
{
    if (uint64_t{directory} + 16 > treeSize)
        return false;
    // A directory is 16 bytes ending in its counts of named and id entries. Its 8-byte entries
    // follow, named ones first, which is why an id search starts at index named.
    const uint32_t named = bytes.U16(tree + directory + 12);
    const uint32_t ids = bytes.U16(tree + directory + 14);
    const uint32_t total = named + ids;
    if (!bytes.ok || uint64_t{directory} + 16 + uint64_t{total} * 8 > treeSize)
        return false;
    for (uint32_t i = id != nullptr ? named : 0; i < total; ++i) {
        const uint64_t entry = tree + directory + 16 + uint64_t{i} * 8;
        if (id == nullptr || bytes.U32(entry) == *id) {
            target = bytes.U32(entry + 4);
            return bytes.ok;
        }
    }
    return false;
}

} // namespace

PeVersionStatus ReadPeVersion(const uint8_t* data, size_t length, PeVersion& version)
{
    const uint16_t machine = RezIru::PeMachineInBytes(data, length);
    if (machine != kMachineI386 && machine != kMachineAmd64)
        return PeVersionStatus::kNotPe;
    Bytes bytes(data, length);
    // e_lfanew at 0x3c points at the PE signature. Skipping the signature's 4 bytes reaches the
    // 20-byte file header, with the section count at +2 and the optional header length at +16.
    const uint64_t fileHeader = uint64_t{bytes.U32(0x3c)} + 4;
    const uint16_t sectionCount = bytes.U16(fileHeader + 2);
    const uint16_t optionalLength = bytes.U16(fileHeader + 16);
    const uint64_t optional = fileHeader + 20;
    const uint16_t magic = bytes.U16(optional);
    if (!bytes.ok || (magic != kMagicPe32 && magic != kMagicPe32Plus) || !bytes.Has(optional, optionalLength))
        return PeVersionStatus::kNotPe;
    const Sections sections{optional + optionalLength, sectionCount};
    if (!bytes.Has(sections.table, uint64_t{sectionCount} * kSectionLength))
        return PeVersionStatus::kNotPe;
    // The machine is set before the resource walk, so callers get it even with kNoVersionResource
    // or kNoFixedVersion.
    version.machine = machine;

    // NumberOfRvaAndSizes sits at 92 in a PE32 optional header and at 108 in PE32+. The 8-byte
    // data directories follow it, and the resource one is index 2, so at least three must be
    // present.
    const uint64_t countField = magic == kMagicPe32 ? 92 : 108;
    const uint64_t directories = countField + 4;
    if (optionalLength < directories + (kResourceDirectory + 1) * 8 ||
        bytes.U32(optional + countField) <= kResourceDirectory)
        return PeVersionStatus::kNoVersionResource;
    const uint32_t treeRva = bytes.U32(optional + directories + kResourceDirectory * 8);
    const uint32_t treeSize = bytes.U32(optional + directories + kResourceDirectory * 8 + 4);
    uint64_t tree = 0;
    if (!bytes.ok || treeSize == 0 || !RvaToOffset(bytes, sections, treeRva, treeSize, tree))
        return PeVersionStatus::kNoVersionResource;

    // Type, name, language: three directories, then the data entry.
    uint32_t offset = 0;
    const uint32_t type = kRtVersion;
    if (!FindEntry(bytes, tree, treeSize, 0, &type, offset) || (offset & kSubdirectoryBit) == 0)
        return PeVersionStatus::kNoVersionResource;
    // Below the type level, level 0 is the name directory, whose first entry must be a
    // subdirectory. Level 1 is the language directory, whose first entry must point at data.
    for (int level = 0; level < 2; ++level) {
        if (!FindEntry(bytes, tree, treeSize, offset & ~kSubdirectoryBit, nullptr, offset))
            return PeVersionStatus::kNoVersionResource;
        if (((offset & kSubdirectoryBit) != 0) != (level == 0))
            return PeVersionStatus::kNoVersionResource;
    }
    if (uint64_t{offset} + 8 > treeSize)
        return PeVersionStatus::kNoVersionResource;
    // The data entry gives the RVA and size of the data. A range that cannot be mapped counts as a
    // resource without a fixed version.
    const uint32_t dataRva = bytes.U32(tree + offset);
    const uint32_t dataSize = bytes.U32(tree + offset + 4);
    uint64_t block = 0;
    if (!bytes.ok || !RvaToOffset(bytes, sections, dataRva, dataSize, block))
        return PeVersionStatus::kNoFixedVersion;

    // The block: header, key, padding, VS_FIXEDFILEINFO.
    static const char16_t kKey[] = u"VS_VERSION_INFO";
    constexpr size_t kKeyUnits = sizeof kKey / sizeof kKey[0]; // with its terminating zero
    const uint16_t blockLength = bytes.U16(block);
    const uint16_t valueLength = bytes.U16(block + 2);
    if (!bytes.ok || blockLength > dataSize || valueLength < kFixedInfoLength)
        return PeVersionStatus::kNoFixedVersion;
    for (size_t i = 0; i < kKeyUnits; ++i) {
        if (bytes.U16(block + 6 + 2 * i) != kKey[i])
            return PeVersionStatus::kNoFixedVersion;
    }
    // The key starts at 6 and holds 16 UTF-16 units, its zero included, so it ends at 38. Rounding
    // up to a multiple of 4 puts the fixed info at 40, so the block must be at least 92 bytes.
    const uint64_t fixed = block + ((6 + 2 * kKeyUnits + 3) & ~size_t{3});
    if (fixed - block + kFixedInfoLength > blockLength || bytes.U32(fixed) != kFixedSignature)
        return PeVersionStatus::kNoFixedVersion;
    // The high and low file-version words sit at offsets 8 and 12 of the fixed info.
    version.versionMs = bytes.U32(fixed + 8);
    version.versionLs = bytes.U32(fixed + 12);
    return bytes.ok ? PeVersionStatus::kOk : PeVersionStatus::kNoFixedVersion;
}

const char* PeVersionStatusText(PeVersionStatus status)
{
    switch (status) {
    case PeVersionStatus::kOk:
        return "a version resource";
    case PeVersionStatus::kNotPe:
        return "not a PE image for x86 or x86-64";
    case PeVersionStatus::kNoVersionResource:
        return "no version resource";
    case PeVersionStatus::kNoFixedVersion:
        return "a version resource without a fixed file version";
    }
    // Reached only for a value that is none of the enumerators.
    return "?";
}

} // namespace tessaro::publish
