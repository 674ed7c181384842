// Checks a signed folder the way a client would take it, with the client's own code (mbedTLS signature check,
// manifest parser, SHA-256): the signature verifies with one of the given keys, the manifest parses, every listed
// file is there with its size and digest, and nothing else lies in the folder (or, for a list of some files only,
// the manifest lists exactly the named files).
#pragma once

#include "server/publish/rsa_key.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::publish {

struct VerifyRequest {
    std::string folder;
    std::string urlFolder;
    std::vector<Modulus> keys; // the current key, then the next one
    std::optional<std::vector<std::string>> files; // a manifest of these files only; the rest is not checked
};

struct VerifyResult {
    std::vector<std::string> problems; // empty: the folder is what a client accepts
    uint64_t serial = 0;
    size_t fileCount = 0;
    size_t keySlot = 0; // which key verified
};

VerifyResult VerifyFolder(const VerifyRequest& request);

} // namespace tessaro::publish
