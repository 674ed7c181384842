/*
 * Computes a SHA-256 digest and byte count for file contents, optionally passing the same bytes on
 * to a staged file. DigestStream feeds each piece from ReadFileInPieces into one OpenSSL context,
 * adds up the size, and then hands the piece to a sink. DigestFile's sink discards the bytes, and
 * CopyAndDigest's sink writes them to the stage. WriteAndDigest does the same for bytes already in
 * memory. `out` is filled only on success.
 */
#include "server/publish/file_digest.h"

#include "server/publish/rsa_key.h"
#include "server/publish/staged_file.h"

#include <functional>
#include <memory>

namespace tessaro::publish {
namespace {

// Lets unique_ptr release the OpenSSL digest context on every return path.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Digests every piece of `path` and hands it on to `sink`.
bool DigestStream(const std::string& path, bool noFollow, FileDigest& out, std::string& error,
                  const std::function<bool(const char*, size_t)>& sink)
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        error = CryptoError("SHA-256 is not available");
        return false;
    }
    uint64_t size = 0;
    const bool read = ReadFileInPieces(
        path, noFollow,
        [&](const char* piece, size_t length) {
            size += length;
            if (EVP_DigestUpdate(ctx.get(), piece, length) != 1) {
                error = CryptoError("SHA-256 failed");
                return false;
            }
            return sink(piece, length);
        },
        error);
    Digest digest{};
    unsigned length = 0;
    // The digest is finished only after a complete read, so a partial file never yields a digest
    // or size.
    if (!read)
        return false;
    // The length check guards against a digest that does not fill the 32-byte Digest.
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
        error = CryptoError("SHA-256 failed");
        return false;
    }
    out.sha256 = digest;
    out.size = size;
    return true;
}

} // namespace

bool DigestFile(const std::string& path, FileDigest& out, std::string& error)
{
    // DigestFile passes noFollow as true and CopyAndDigest passes it as false.
    return DigestStream(path, true, out, error, [](const char*, size_t) { return true; });
}

bool CopyAndDigest(const std::string& source, StagedFile& stage, FileDigest& out, std::string& error)
{
    return DigestStream(source, false, out, error,
                        [&](const char* bytes, size_t length) { return stage.Write(bytes, length, error); });
}

bool WriteAndDigest(const std::string& bytes, StagedFile& stage, FileDigest& out, std::string& error)
{
    unsigned length = 0;
    Digest digest{};
    // Hashing comes before writing, so if hashing fails nothing is written to the stage.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        error = CryptoError("SHA-256 failed");
        return false;
    }
    if (!stage.Write(bytes.data(), bytes.size(), error))
        return false;
    out.sha256 = digest;
    out.size = bytes.size();
    return true;
}

} // namespace tessaro::publish
