/*
 * Checks a published folder as a client would. It reads manifest.txt and checks manifest.sig
 * against it with the given keys. It then parses the manifest for the expected URL folder, digests
 * each listed file with the client's SHA-256 and compares the folder's contents with what is
 * listed. Problems are collected as text instead of stopping early, but an unreadable or
 * unparsable manifest ends the checks. The serial and file count are filled only once the manifest
 * parses.
 */
#include "server/publish/folder_verifier.h"

#include "server/publish/folder_listing.h"
#include "server/publish/staged_file.h"
#include "support/trust/folder_manifest.h"
#include "support/trust/sha256.h"
#include "support/trust/signature.h"

#include <set>

namespace tessaro::publish {
namespace {

// The digest and size of a file, through the client's SHA-256.
bool ClientDigest(const std::string& path, RezIru::Sha256Digest& digest, uint64_t& size, std::string& error)
{
    // The size is counted from the pieces read, so it covers exactly the bytes digested.
    RezIru::Sha256 sha;
    uint64_t total = 0;
    if (!ReadFileInPieces(
            path, true,
            [&](const char* piece, size_t length) {
                sha.Update(piece, length);
                total += length;
                return true;
            },
            error))
        return false;
    digest = sha.Finish();
    size = total;
    return true;
}

void CheckSignature(const VerifyRequest& request, const std::string& manifest, VerifyResult& result)
{
    std::string signature, error;
    if (!ReadWholeFile(request.folder + "/" + kSignatureFile, kRsaBytes + 1, signature, error)) {
        result.problems.push_back(kSignatureFile + std::string(": ") + error);
        return;
    }
    // Views into the request's moduli, in request order; slot reports which of them verified.
    std::vector<RezIru::SignaturePublicKey> keys;
    for (const Modulus& modulus : request.keys)
        keys.push_back({modulus.data(), modulus.size()});
    size_t slot = 0;
    const RezIru::SignatureError verified =
        RezIru::VerifySignature(manifest.data(), manifest.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                                signature.size(), keys.data(), keys.size(), slot);
    // No key verifying is told apart from other failures, which are named by SignatureErrorName.
    if (verified == RezIru::SignatureError::kNotVerified) {
        result.problems.push_back(std::string(kSignatureFile) + ": no given key verifies it over manifest.txt");
    } else if (verified != RezIru::SignatureError::kNone) {
        result.problems.push_back(std::string(kSignatureFile) + ": " + RezIru::SignatureErrorName(verified));
    }
    result.keySlot = slot;
}

void CheckFiles(const VerifyRequest& request, const RezIru::FolderManifest& manifest, VerifyResult& result)
{
    std::set<std::string> listed;
    // Every listed file is checked, and each name is recorded in listed for the coverage checks
    // below.
    for (const RezIru::FolderManifestEntry& entry : manifest.entries) {
        listed.insert(entry.name);
        RezIru::Sha256Digest digest{};
        uint64_t size = 0;
        std::string error;
        // A listed file that cannot be read is a problem; the size is compared before the digest.
        if (!ClientDigest(request.folder + "/" + entry.name, digest, size, error)) {
            result.problems.push_back(entry.name + ": listed, but " + error);
        } else if (size != entry.size) {
            result.problems.push_back(entry.name + ": " + std::to_string(size) + " bytes; the manifest says " +
                                      std::to_string(entry.size));
        } else if (digest != entry.sha256) {
            result.problems.push_back(entry.name + ": its SHA-256 differs from the manifest's");
        }
    }
    // With a file list, coverage is compared both ways between the manifest and the names, and the
    // rest of the folder is never walked.
    if (request.files) {
        const std::set<std::string> named(request.files->begin(), request.files->end());
        for (const std::string& name : listed) {
            if (named.count(name) == 0)
                result.problems.push_back(name + ": listed in the manifest, but not named");
        }
        for (const std::string& name : named) {
            if (listed.count(name) == 0)
                result.problems.push_back(name + ": not listed in the manifest");
        }
        return;
    }
    // Without a list, the folder is walked with the publisher's own listing rules, so its problems
    // (links, case clashes, count) are reported too. Any file found but not listed is also a
    // problem.
    const FolderListing listing = ListFolder(request.folder);
    for (const std::string& problem : listing.problems)
        result.problems.push_back(problem);
    for (const std::string& name : listing.names) {
        if (listed.count(name) == 0)
            result.problems.push_back(name + ": not listed in the manifest");
    }
}

} // namespace

VerifyResult VerifyFolder(const VerifyRequest& request)
{
    VerifyResult result;
    std::string manifest, error;
    if (!ReadWholeFile(request.folder + "/" + kManifestFile, RezIru::kFolderManifestMaxBytes, manifest, error)) {
        result.problems.push_back(kManifestFile + std::string(": ") + error);
        return result;
    }
    // The signature is judged over the raw bytes before parsing, so a manifest that fails to parse
    // still has its signature checked.
    CheckSignature(request, manifest, result);
    RezIru::FolderManifest parsed;
    size_t line = 0;
    const RezIru::FolderManifestError parseError =
        RezIru::ParseFolderManifest(manifest.data(), manifest.size(), request.urlFolder, parsed, &line);
    if (parseError != RezIru::FolderManifestError::kNone) {
        result.problems.push_back(std::string(kManifestFile) + ": " + RezIru::FolderManifestErrorName(parseError) +
                                  (line != 0 ? " at line " + std::to_string(line) : std::string()));
        return result;
    }
    result.serial = parsed.serial;
    result.fileCount = parsed.entries.size();
    CheckFiles(request, parsed, result);
    return result;
}

} // namespace tessaro::publish
