// Version texts as the file server writes them ("6.0.2900.5512"). Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>

namespace sysfile {

// a<<48 | b<<32 | c<<16 | d of the first four dotted parts, each read as a decimal number up to its first
// non-digit (missing parts and parts without digits are 0; "00" equals "0"). Each part keeps its low 16 bits.
uint64_t PackVersion(const std::wstring& version);

// One to four dotted parts, each one or more decimal digits with a value of at most 65535.
bool IsWellFormedVersion(const std::wstring& version);

// Exactly 32 hexadecimal digits, either case.
bool IsMd5Hex(const std::wstring& text);

// "%d.%d.%d.%d" of a fixed file version (the high and low halves of each 32-bit word).
std::wstring FixedVersionText(uint32_t versionMs, uint32_t versionLs);

}  // namespace sysfile
