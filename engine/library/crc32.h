// CRC-32 (the IEEE 802.3 polynomial, reflected, as zip and PNG use it): the library file's integrity check.
// Our own small table-driven version, since the engine links no zlib.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pluginlib {

// Continues a running CRC: pass 0 to start, pass the previous result to continue over more bytes.
uint32_t Crc32(const uint8_t* bytes, size_t length, uint32_t crc = 0);

}  // namespace pluginlib
