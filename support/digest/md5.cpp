#include "support/digest/md5.h"

namespace RezIru {

// mbedTLS's software MD5 reports failure only for a hardware implementation, which this build does not select:
// the return codes below are always 0.

Md5::Md5() {
  mbedtls_md5_init(&m_context);
  mbedtls_md5_starts_ret(&m_context);
}

Md5::~Md5() { mbedtls_md5_free(&m_context); }

void Md5::Update(const void* bytes, size_t length) {
  mbedtls_md5_update_ret(&m_context, static_cast<const unsigned char*>(bytes), length);
}

Md5Digest Md5::Finish() {
  Md5Digest out;
  mbedtls_md5_finish_ret(&m_context, out.data());
  mbedtls_md5_starts_ret(&m_context);
  return out;
}

Md5Digest Md5Of(const void* bytes, size_t length) {
  Md5Digest out;
  mbedtls_md5_ret(static_cast<const unsigned char*>(bytes), length, out.data());
  return out;
}

std::string Md5Hex(const Md5Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : digest) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

}  // namespace RezIru
