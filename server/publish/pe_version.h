// The fixed file version of a Windows program or DLL, read from its bytes without loading it: what the system-file
// answers list for each clean copy. Portable and bounded: every offset and count from the file is checked against
// its length before use, and the walk is three fixed levels deep, so no input loops or reads outside the bytes.
//
// The way to it (all numbers little-endian):
//   "MZ" ... e_lfanew (u32 at 0x3C) -> "PE\0\0", the file header (Machine u16, NumberOfSections u16 at +2,
//   SizeOfOptionalHeader u16 at +16), then the optional header: Magic 0x10B (PE32) or 0x20B (PE32+);
//   NumberOfRvaAndSizes at +92 / +108, the data directories (RVA u32, size u32) at +96 / +112; entry 2 is the
//   resource directory. The section table (40 bytes each: VirtualAddress at +12, SizeOfRawData at +16,
//   PointerToRawData at +20) follows the optional header and maps an RVA to a file offset.
//   Resource tree: a directory is 16 bytes (named entries u16 at +12, id entries u16 at +14) followed by 8-byte
//   entries (name or id u32, offset u32 from the tree's start, high bit set: a subdirectory). Level 1 is the
//   type (RT_VERSION = 16, an id entry), level 2 the name, level 3 the language: the first entry of each is
//   taken, as the loader's version functions do. The leaf is a data entry (RVA u32, size u32).
//   The version block: wLength u16, wValueLength u16, wType u16, the key L"VS_VERSION_INFO\0", zero padding to a
//   4-byte boundary from the block's start, then VS_FIXEDFILEINFO (52 bytes: signature 0xFEEF04BD, structure
//   version, FileVersionMS, FileVersionLS, ...) when wValueLength is at least 52.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro::publish {

enum class PeVersionStatus {
    kOk,
    kNotPe,              // no "MZ"/"PE" header of an i386 or AMD64 image, or headers cut short
    kNoVersionResource,  // a PE image without an RT_VERSION resource
    kNoFixedVersion,     // a version resource without a well-formed VS_FIXEDFILEINFO
};

struct PeVersion {
    uint16_t machine = 0;    // 0x14C or 0x8664
    uint32_t versionMs = 0;  // FileVersionMS: major << 16 | minor
    uint32_t versionLs = 0;  // FileVersionLS: build << 16 | revision
};

// `machine` is filled whenever the status is not kNotPe.
PeVersionStatus ReadPeVersion(const uint8_t* bytes, size_t length, PeVersion& version);

const char* PeVersionStatusText(PeVersionStatus status);

} // namespace tessaro::publish
