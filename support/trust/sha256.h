// SHA-256 of a byte stream, computed by mbedTLS: what the folder manifest records for each file and what its
// signature is made over. Portable: no Windows header.
#pragma once

#include <mbedtls/sha256.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace RezIru {

using Sha256Digest = std::array<uint8_t, 32>;

// For files read in blocks.
class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* bytes, size_t length);
  Sha256Digest Finish();  // the digest; the object is reset for a new stream

private:
  mbedtls_sha256_context m_context;
};

Sha256Digest Sha256Of(const void* bytes, size_t length);

}  // namespace RezIru
