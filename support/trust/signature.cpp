/*
 * Verifies an RSASSA-PKCS1-v1_5 SHA-256 signature against a short list of RSA moduli.
 * VerifySignature first checks the signature's length and the key list. It then imports every key
 * into its own RsaContext, hashes the bytes once, and tries the keys in list order, reporting the
 * first that verifies. The contexts live only for the call and are freed by their destructors on
 * every return.
 */
#include "support/trust/signature.h"

#include <mbedtls/md.h>
#include <mbedtls/rsa.h>

#include "support/trust/sha256.h"

namespace RezIru {

namespace {

// The public exponent as big-endian bytes, the form mbedtls_rsa_import_raw takes; every key is
// imported with it.
const uint8_t kExponent[] = {0x01, 0x00, 0x01};

// Owns one mbedTLS RSA context with PKCS#1 v1.5 padding and frees it on scope exit; copying is
// deleted so that no context is freed twice.
class RsaContext {
public:
  RsaContext() { mbedtls_rsa_init(&m_context, MBEDTLS_RSA_PKCS_V15, 0); }
  ~RsaContext() { mbedtls_rsa_free(&m_context); }
  RsaContext(const RsaContext&) = delete;
  RsaContext& operator=(const RsaContext&) = delete;
  mbedtls_rsa_context* get() { return &m_context; }

private:
  mbedtls_rsa_context m_context;
};

// Succeeds only if mbedTLS completes and accepts the key and its length in bytes comes out as
// kSignatureKeyBytes.
bool ImportKey(const SignaturePublicKey& key, RsaContext& rsa) {
  // A leading zero byte would make a shorter key than the signatures it is meant to check.
  if (key.modulus == nullptr || key.length != kSignatureKeyBytes || key.modulus[0] == 0) return false;
  return mbedtls_rsa_import_raw(rsa.get(), key.modulus, key.length, nullptr, 0, nullptr, 0, nullptr, 0, kExponent,
                                sizeof kExponent) == 0 &&
         mbedtls_rsa_complete(rsa.get()) == 0 && mbedtls_rsa_check_pubkey(rsa.get()) == 0 &&
         mbedtls_rsa_get_len(rsa.get()) == kSignatureKeyBytes;
}

}  // namespace

const char* SignatureErrorName(SignatureError error) {
  switch (error) {
    case SignatureError::kNone: return "none";
    case SignatureError::kWrongLength: return "signature of the wrong length";
    case SignatureError::kBadKeyList: return "no key or too many keys";
    case SignatureError::kBadKey: return "unusable public key";
    case SignatureError::kNotVerified: return "signature not verified";
  }
  return "unknown";
}

SignatureError VerifySignature(const void* bytes, size_t length, const uint8_t* signature, size_t signatureLength,
                               const SignaturePublicKey* keys, size_t keyCount, size_t& slot) {
  // The length comes first: nothing else is looked at for a signature that cannot be one.
  if (signature == nullptr || signatureLength != kSignatureKeyBytes) return SignatureError::kWrongLength;
  if (keys == nullptr || keyCount == 0 || keyCount > kSignatureMaxKeys) return SignatureError::kBadKeyList;
  RsaContext rsa[kSignatureMaxKeys];
  for (size_t i = 0; i < keyCount; ++i) {
    // All keys are imported before any is tried, so one unusable key refuses the whole list with
    // kBadKey even when another key would verify.
    if (!ImportKey(keys[i], rsa[i])) return SignatureError::kBadKey;
  }
  const Sha256Digest digest = Sha256Of(bytes, length);
  for (size_t i = 0; i < keyCount; ++i) {
    if (mbedtls_rsa_pkcs1_verify(rsa[i].get(), nullptr, nullptr, MBEDTLS_RSA_PUBLIC, MBEDTLS_MD_SHA256,
                                 static_cast<unsigned int>(digest.size()), digest.data(), signature) == 0) {
      // slot is written only here, on success.
      slot = i;
      return SignatureError::kNone;
    }
  }
  return SignatureError::kNotVerified;
}

}  // namespace RezIru
