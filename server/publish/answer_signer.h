// Detached signatures of the file server's JSON answers: beside each "name.json" a "name.json.sig", in
// manifest.sig's form (RSASSA-PKCS1-v1_5, SHA-256, RSA-3072, 384 bytes big-endian) over the answer's exact bytes.
// The client downloads both and checks the signature before it parses a byte of the answer.
#pragma once

#include "server/publish/rsa_key.h"

#include <string>
#include <vector>

namespace tessaro::publish {

constexpr char kAnswerSuffix[] = ".json";
constexpr char kAnswerSignatureSuffix[] = ".sig"; // appended to the answer's name

// The answers directly in `folder` (names ending in ".json", none starting with '.'), sorted. Problems: a
// symbolic link or other non-regular file of that name, an unreadable folder.
std::vector<std::string> ListAnswers(const std::string& folder, std::vector<std::string>& problems);

// Writes "name.json.sig" for every answer of `folder`, all put in place together; false (nothing changed) on a
// problem.
bool SignAnswers(const std::string& folder, const RsaKey& key, size_t& count, std::string& error);

// Every answer of `folder` has a signature that one of `keys` verifies over its bytes, and every "*.json.sig"
// there has its answer. Empty: what a client accepts.
std::vector<std::string> VerifyAnswers(const std::string& folder, const std::vector<Modulus>& keys, size_t& count);

} // namespace tessaro::publish
