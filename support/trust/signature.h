// Checks manifest.sig: RSASSA-PKCS1-v1_5 with SHA-256 by an RSA-3072 key over the manifest's exact bytes. Up to
// two public keys are trusted at a time (the current one and the next one), so that the server can change keys
// without a release that knows only the new one. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RezIru {

constexpr size_t kSignatureKeyBytes = 384;  // RSA-3072: the modulus and every signature
constexpr size_t kSignatureMaxKeys = 2;

// A public key: its modulus, big-endian, kSignatureKeyBytes long; the exponent is 65537.
struct SignaturePublicKey {
  const uint8_t* modulus;
  size_t length;
};

enum class SignatureError {
  kNone = 0,
  kWrongLength,   // the signature is not exactly kSignatureKeyBytes long
  kBadKeyList,    // no key, or more than kSignatureMaxKeys
  kBadKey,        // a modulus that is not a usable RSA-3072 public key
  kNotVerified,   // no key verifies the signature over these bytes
};

const char* SignatureErrorName(SignatureError error);

// Verifies `signature` over `bytes` against each key in turn. On kNone `slot` receives the index of the key
// that verified (0 for the current key, 1 for the next).
SignatureError VerifySignature(const void* bytes, size_t length, const uint8_t* signature, size_t signatureLength,
                               const SignaturePublicKey* keys, size_t keyCount, size_t& slot);

}  // namespace RezIru
