// SHA-256 of files for the manifests this tool writes, on libcrypto: the client computes the same digests with
// mbedTLS, so the two are independent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessaro::publish {

using Digest = std::array<uint8_t, 32>;

struct FileDigest {
    Digest sha256{};
    uint64_t size = 0;
};

class StagedFile;

// Reads `path` (a symbolic link is refused) and digests every byte read.
bool DigestFile(const std::string& path, FileDigest& out, std::string& error);

// Copies `source` (a link is followed) into `stage` and digests the bytes written, so the digest is that of the
// copy.
bool CopyAndDigest(const std::string& source, StagedFile& stage, FileDigest& out, std::string& error);

// Writes `bytes` into `stage` and digests them.
bool WriteAndDigest(const std::string& bytes, StagedFile& stage, FileDigest& out, std::string& error);

} // namespace tessaro::publish
