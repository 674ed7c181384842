#include "support/trust/sha256.h"

namespace RezIru {

// mbedTLS's software SHA-256 fails only in a hardware implementation, which this build does not select: the
// return codes below are always 0.

Sha256::Sha256() {
  mbedtls_sha256_init(&m_context);
  mbedtls_sha256_starts_ret(&m_context, 0);
}

Sha256::~Sha256() { mbedtls_sha256_free(&m_context); }

void Sha256::Update(const void* bytes, size_t length) {
  mbedtls_sha256_update_ret(&m_context, static_cast<const unsigned char*>(bytes), length);
}

Sha256Digest Sha256::Finish() {
  Sha256Digest out;
  mbedtls_sha256_finish_ret(&m_context, out.data());
  mbedtls_sha256_starts_ret(&m_context, 0);
  return out;
}

Sha256Digest Sha256Of(const void* bytes, size_t length) {
  Sha256Digest out;
  mbedtls_sha256_ret(static_cast<const unsigned char*>(bytes), length, out.data(), 0);
  return out;
}

}  // namespace RezIru
