/*
 * Makes, loads and uses the publisher's RSA keys through libcrypto's EVP interface, holding each
 * OpenSSL object in a unique_ptr with a matching free functor so that every early return releases
 * it. LoadKey reads the PEM text through ReadWholeFile, tries it as a private key and then as a
 * public key, and passes the result to CheckKey, which accepts only RSA of 3072 bits with exponent
 * 65537 and copies out the modulus. SignSha256 needs a key that was loaded as private. Each
 * failure turns libcrypto's error queue into text with CryptoError, which also empties the queue
 * so that a later call does not report an earlier error.
 */
#include "server/publish/rsa_key.h"

#include "server/publish/staged_file.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace tessaro::publish {
namespace {

constexpr int kBits = 3072;
constexpr unsigned kExponent = 65537;
// Upper bound for a key file: ReadWholeFile refuses anything longer before any PEM parsing starts.
constexpr size_t kMaxPemLength = 64 * 1024;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};

// Never ask for a pass phrase: an encrypted key fails to load instead.
int NoPassphrase(char*, int, int, void*) { return -1; }

// Checks in order: the key type, then the bit count, then the exponent, each with its own message.
// On success the modulus is written into `modulus` left-padded with zeros.
bool CheckKey(EVP_PKEY* pkey, Modulus& modulus, std::string& error)
{
    if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
        error = "not an RSA key";
        return false;
    }
    if (EVP_PKEY_get_bits(pkey) != kBits) {
        error = "an RSA key of " + std::to_string(EVP_PKEY_get_bits(pkey)) + " bits; only 3072 is accepted";
        return false;
    }
    BIGNUM* rawN = nullptr;
    BIGNUM* rawE = nullptr;
    // The && stops at the first failure, so rawE may stay null. Both pointers are wrapped before
    // the check so that whichever number was allocated is freed on every path.
    const bool got = EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &rawN) == 1 &&
                     EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &rawE) == 1;
    std::unique_ptr<BIGNUM, BnFree> n(rawN), e(rawE);
    if (!got) {
        error = CryptoError("cannot read the key's numbers");
        return false;
    }
    if (!BN_is_word(e.get(), kExponent)) {
        error = "the key's public exponent is not 65537";
        return false;
    }
    // BN_bn2binpad returns -1 when the number needs more than 384 bytes. A 3072-bit modulus has
    // its top bit set, so it fills the buffer exactly and the call returns 384.
    if (BN_bn2binpad(n.get(), modulus.data(), static_cast<int>(modulus.size())) != static_cast<int>(kRsaBytes)) {
        error = "the modulus does not fit 384 bytes";
        return false;
    }
    return true;
}

} // namespace

std::string CryptoError(const char* fallback)
{
    // ERR_get_error takes the earliest queued error and the clear drops the rest, so the text
    // names the first step that failed.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return std::string(fallback) + " (" + text + ")";
}

bool GenerateKeyPem(std::string& pem, std::string& error)
{
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    std::unique_ptr<BIGNUM, BnFree> e(BN_new());
    EVP_PKEY* raw = nullptr;
    if (!ctx || !e || BN_set_word(e.get(), kExponent) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kBits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        error = CryptoError("key generation failed");
        return false;
    }
    PkeyPtr key(raw);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The null cipher and null pass phrase leave the PEM unencrypted, the only form LoadKey
    // accepts back.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        error = CryptoError("cannot write the key as PEM");
        return false;
    }
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so the returned length bounds the copy. The
    // bytes belong to the BIO until it is freed at return, which is why they are copied here.
    const long length = BIO_get_mem_data(bio.get(), &data);
    pem.assign(data, static_cast<size_t>(length));
    return true;
}

bool LoadKey(const std::string& path, RsaKey& key, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(path, kMaxPemLength, text, error))
        return false;
    // The BIO reads straight from `text`, which must outlive it; both last until the function
    // returns.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        error = CryptoError("out of memory");
        return false;
    }
    bool isPrivate = true;
    EVP_PKEY* raw = PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr);
    if (raw == nullptr) {
        // A failed private read leaves errors queued and the BIO partly consumed. Clearing the
        // queue and rewinding lets the public read start from the first byte and report only its
        // own failure.
        ERR_clear_error();
        isPrivate = false;
        BIO_reset(bio.get());
        raw = PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassphrase, nullptr);
    }
    if (raw == nullptr) {
        error = path + ": " + CryptoError("no unencrypted PEM RSA key");
        return false;
    }
    PkeyPtr pkey(raw);
    Modulus modulus{};
    if (!CheckKey(pkey.get(), modulus, error)) {
        error = path + ": " + error;
        return false;
    }
    // `key` is changed only after every check, so a failed load leaves the caller's RsaKey as it
    // was.
    key.pkey = std::move(pkey);
    key.isPrivate = isPrivate;
    key.modulus = modulus;
    return true;
}

bool SignSha256(const RsaKey& key, const std::string& bytes, std::vector<uint8_t>& signature, std::string& error)
{
    // Refused before any libcrypto work.
    if (!key.isPrivate) {
        error = "signing needs the private key; this is a public key";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    std::vector<uint8_t> out(kRsaBytes);
    size_t length = out.size();
    // pctx belongs to the digest context and is not freed separately. `length` starts at the
    // buffer size; EVP_DigestSign treats it as the room available and overwrites it with the
    // signature's length.
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.pkey.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(ctx.get(), out.data(), &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) != 1) {
        error = CryptoError("signing failed");
        return false;
    }
    // A signature from a 3072-bit key has the modulus's length. Anything else is refused, so
    // callers can rely on exactly kRsaBytes.
    if (length != kRsaBytes) {
        error = "the signature is " + std::to_string(length) + " bytes, not 384";
        return false;
    }
    signature = std::move(out);
    return true;
}

} // namespace tessaro::publish
