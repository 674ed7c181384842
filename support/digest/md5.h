// MD5 of a byte stream (RFC 1321), computed by mbedTLS: the key by which the plug-in library knows a file, and
// the check that a quarantine copy is unaltered. Portable: no Windows header.
#pragma once

#include <mbedtls/md5.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/digest/md5_digest.h"

namespace RezIru {

class Md5 {
public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* bytes, size_t length);
  Md5Digest Finish();  // the digest; the object is reset for a new stream

private:
  mbedtls_md5_context m_context;
};

Md5Digest Md5Of(const void* bytes, size_t length);

// 32 lower-case hex digits.
std::string Md5Hex(const Md5Digest& digest);

}  // namespace RezIru
