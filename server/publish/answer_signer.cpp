/*
 * Writes and checks detached signatures for the JSON answers that sit directly in one folder.
 * ListAnswers is the shared first step: signing refuses the whole folder on any problem it
 * reports, while verifying collects its problems alongside its own. Signing reads and signs every
 * answer into staged files first and commits them only afterwards. Verifying also looks for
 * signature files whose answer has gone.
 */
#include "server/publish/answer_signer.h"

#include "server/publish/staged_file.h"
#include "support/trust/signature.h"

#include <algorithm>
#include <filesystem>

namespace tessaro::publish {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxAnswerLength = 16 * 1024 * 1024;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // Strictly longer is required, so a file named exactly ".json" or ".sig" never counts as
    // having that suffix.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::vector<std::string> ListAnswers(const std::string& folder, std::vector<std::string>& problems)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        problems.push_back(folder + ": " + ec.message());
        return names;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Names starting with '.' are skipped, so hidden and temporary files are neither listed
        // nor reported.
        if (name[0] == '.' || !EndsWith(name, kAnswerSuffix))
            continue;
        // symlink_status reports on the link itself rather than its target, so a link to a regular
        // file still lands in problems.
        const fs::file_status status = entry.symlink_status(ec);
        if (ec || !fs::is_regular_file(status)) {
            problems.push_back(name + ": not a regular file (links are never signed)");
            continue;
        }
        names.push_back(name);
    }
    // Sorting lets VerifyAnswers look up answer names with binary_search.
    std::sort(names.begin(), names.end());
    return names;
}

bool SignAnswers(const std::string& folder, const RsaKey& key, size_t& count, std::string& error)
{
    std::vector<std::string> problems;
    const std::vector<std::string> names = ListAnswers(folder, problems);
    // Any listing problem stops signing before a single file is read, so a folder that is only
    // partly signable gets no signatures at all.
    if (!problems.empty()) {
        error = folder + " cannot be signed as it is:";
        for (const std::string& problem : problems)
            error += "\n  " + problem;
        return false;
    }
    std::vector<StagedFile> stages;
    stages.reserve(names.size());
    for (const std::string& name : names) {
        std::string bytes;
        std::vector<uint8_t> signature;
        if (!ReadWholeFile(folder + "/" + name, kMaxAnswerLength, bytes, error) ||
            !SignSha256(key, bytes, signature, error))
            return false;
        stages.emplace_back();
        if (!stages.back().Open(folder + "/" + name + kAnswerSignatureSuffix, 0644, error) ||
            !stages.back().Write(signature.data(), signature.size(), error))
            return false;
    }
    // Commits run only after every answer has been read, signed and staged, so a read or signing
    // failure earlier commits nothing.
    for (StagedFile& stage : stages) {
        if (!stage.Commit(error))
            return false;
    }
    count = names.size();
    return true;
}

std::vector<std::string> VerifyAnswers(const std::string& folder, const std::vector<Modulus>& keys, size_t& count)
{
    std::vector<std::string> problems;
    const std::vector<std::string> names = ListAnswers(folder, problems);
    std::vector<RezIru::SignaturePublicKey> trusted;
    // Each Modulus becomes a key view by pointer and size, so `keys` must outlive `trusted`.
    for (const Modulus& modulus : keys)
        trusted.push_back({modulus.data(), modulus.size()});
    for (const std::string& name : names) {
        const std::string sigName = name + kAnswerSignatureSuffix;
        std::string bytes, signature, error;
        if (!ReadWholeFile(folder + "/" + name, kMaxAnswerLength, bytes, error)) {
            problems.push_back(error);
            continue;
        }
        if (!ReadWholeFile(folder + "/" + sigName, kRsaBytes + 1, signature, error)) {
            problems.push_back(sigName + ": " + error);
            continue;
        }
        size_t slot = 0;
        const RezIru::SignatureError verified = RezIru::VerifySignature(
            bytes.data(), bytes.size(), reinterpret_cast<const uint8_t*>(signature.data()), signature.size(),
            trusted.data(), trusted.size(), slot);
        // kNotVerified means that no trusted key matched. Any other error is reported by its name.
        if (verified == RezIru::SignatureError::kNotVerified)
            problems.push_back(sigName + ": no given key verifies it over " + name);
        else if (verified != RezIru::SignatureError::kNone)
            problems.push_back(sigName + ": " + RezIru::SignatureErrorName(verified));
    }
    // A signature without its answer is a leftover a client could be served with the wrong body.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = std::string(kAnswerSuffix) + kAnswerSignatureSuffix;
        if (name[0] != '.' && EndsWith(name, suffix) &&
            !std::binary_search(names.begin(), names.end(), name.substr(0, name.size() - 4)))
            problems.push_back(name + ": a signature without its answer");
    }
    // The count is the number of answers listed, including any that failed above. An empty problem
    // list is what marks success.
    count = names.size();
    return problems;
}

} // namespace tessaro::publish
