// MD5 of a byte stream (RFC 1321): the key by which the plug-in library knows a file, and the check that a
// quarantine copy is unaltered. Portable: no Windows header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vplug {

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
public:
  Md5();
  void Update(const void* bytes, size_t length);
  Md5Digest Finish();  // the digest; the object is reset for a new stream

private:
  void Block(const uint8_t* block);
  uint32_t m_state[4];
  uint64_t m_length = 0;  // bytes so far
  uint8_t m_buffer[64];
  size_t m_buffered = 0;
};

Md5Digest Md5Of(const void* bytes, size_t length);

// 32 lower-case hex digits.
std::string Md5Hex(const Md5Digest& digest);

}  // namespace vplug
