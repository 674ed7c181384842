// The publisher's RSA keys on OpenSSL's libcrypto: made, loaded from PEM, their modulus, and signatures
// (RSASSA-PKCS1-v1_5 with SHA-256). Only RSA-3072 with exponent 65537 is accepted: the client knows no other.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::publish {

constexpr size_t kRsaBytes = 384; // the modulus and every signature of an RSA-3072 key

using Modulus = std::array<uint8_t, kRsaBytes>;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct RsaKey {
    PkeyPtr pkey;
    bool isPrivate = false;
    Modulus modulus{}; // big-endian
};

// A new key as unencrypted PKCS#8 PEM text.
bool GenerateKeyPem(std::string& pem, std::string& error);

// A private or public key from a PEM file (private: PKCS#8 or PKCS#1; public: SubjectPublicKeyInfo). Encrypted keys are refused
// rather than prompted for: the tool runs unattended.
bool LoadKey(const std::string& path, RsaKey& key, std::string& error);

// The kRsaBytes signature over `bytes`; the key must be private.
bool SignSha256(const RsaKey& key, const std::string& bytes, std::vector<uint8_t>& signature, std::string& error);

// The last libcrypto error as text, or `fallback` when there is none; clears libcrypto's error queue.
std::string CryptoError(const char* fallback);

} // namespace tessaro::publish
