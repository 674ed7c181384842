// Finds the version resource (RT_VERSION) in the bytes of a PE image file, read as data: the scanner reads
// each DLL once for its MD5 and takes its version strings from the same bytes, rather than letting the
// system open and map the file twice more. Every offset is checked against the length before it is read.
//
// Layout walked: DOS header ("MZ", e_lfanew at 0x3C) -> "PE\0\0" -> file header (section count at +6,
// optional header size at +20) -> optional header (magic 0x10B PE32 / 0x20B PE32+; data directory 2, the
// resources, at +96+16 / +112+16, present when the directory count at +92 / +108 is above 2) -> section
// table (40 bytes each: virtual size +8, virtual address +12, raw size +16, raw offset +20) -> resource
// directory (16 bytes; named and ID entry counts at +12 and +14; then 8-byte entries, the high bit of the
// second word marking a subdirectory, offsets relative to the resource root): type 16 -> first name -> first
// language -> data entry (RVA, size).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vplug {

// True with the file offset and length of the first RT_VERSION resource; false (outputs untouched) for
// anything that is not a well-formed image holding one inside the given bytes.
bool FindVersionResource(const uint8_t* image, size_t length, size_t* offset, size_t* size);

// Whether a version resource is in the 32-bit layout: its length word within the block, then "VS_VERSION_INFO"
// in UTF-16 with its terminator after the three length and type words. Only such a block is handed to
// VerQueryValueW from a file's bytes: a block in the 16-bit layout is converted by VerQueryValueW into memory
// past the block, and a crafted file must not get to choose that.
bool IsWideVersionBlock(const uint8_t* block, size_t size);

}  // namespace vplug
