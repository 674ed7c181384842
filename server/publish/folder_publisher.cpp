/*
 * Signs a folder into a manifest. It validates the request, lists the files to cover, settles the
 * serial, stages the requested copies while digesting them and digests the other listed files in
 * place. It then renders the manifest text, checks it with the client's parser, signs it and
 * stages the manifest and signature. Only after every stage is opened and written are they
 * committed, and the folders made for copies are kept only after every commit succeeded. Every
 * failure returns false with a message in error.
 */
#include "server/publish/folder_publisher.h"

#include "server/publish/file_digest.h"
#include "server/publish/folder_listing.h"
#include "server/publish/hex_text.h"
#include "server/publish/made_folders.h"
#include "server/publish/staged_file.h"
#include "support/trust/folder_manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

namespace tessaro::publish {
namespace {

// Staged copies, the manifest and the signature all get this mode.
constexpr mode_t kPublicMode = 0644;

// The serial of the manifest in place: strictly parsed when it is valid, else read from its third line, so a
// manifest signed for another URL folder still counts. A manifest whose serial cannot be read at all is an error:
// starting again at 1 would look like a roll-back to clients.
bool PreviousSerial(const std::string& folder, const std::string& urlFolder, uint64_t& serial, std::string& error)
{
    // No manifest yet gives serial 0, which the caller increments to 1.
    const std::string path = folder + "/" + kManifestFile;
    serial = 0;
    if (!PathExists(path))
        return true;
    std::string text;
    if (!ReadWholeFile(path, RezIru::kFolderManifestMaxBytes, text, error))
        return false;
    RezIru::FolderManifest manifest;
    // A manifest that parses for this URL folder yields its serial directly; any other falls
    // through to the line-3 reading below.
    if (RezIru::ParseFolderManifest(text.data(), text.size(), urlFolder, manifest) == RezIru::FolderManifestError::kNone) {
        serial = manifest.serial;
        return true;
    }
    // Line 3, "serial N".
    size_t lineStart = text.find('\n');
    lineStart = lineStart == std::string::npos ? lineStart : text.find('\n', lineStart + 1);
    const std::string prefix = "\nserial ";
    if (lineStart != std::string::npos && text.compare(lineStart, prefix.size(), prefix) == 0) {
        const size_t digits = lineStart + prefix.size();
        const std::string number = text.substr(digits, text.find('\n', digits) - digits);
        // At most 19 digits always fits in uint64_t, so stoull cannot go out of range; a 20-digit
        // serial is refused instead.
        if (!number.empty() && number.size() <= 19 && number.find_first_not_of("0123456789") == std::string::npos) {
            serial = std::stoull(number);
            return true;
        }
    }
    error = path + ": its serial cannot be read; give --serial";
    return false;
}

std::string ManifestText(const std::string& urlFolder, uint64_t serial,
                         const std::map<std::string, FileDigest>& files)
{
    // Entries come from a std::map, so they follow byte-wise name order, each as "file HEX SIZE
    // NAME".
    std::string text = "TESSARO-MANIFEST 1\nfolder " + urlFolder + "\nserial " + std::to_string(serial) + "\n";
    for (const auto& [name, digest] : files)
        text += "file " + HexOf(digest.sha256.data(), digest.sha256.size()) + " " + std::to_string(digest.size) + " " + name + "\n";
    return text;
}

bool StageBytes(const std::string& target, const std::string& bytes, StagedFile& stage, std::string& error)
{
    // A failed Open skips the Write.
    return stage.Open(target, kPublicMode, error) && stage.Write(bytes.data(), bytes.size(), error);
}

} // namespace

bool CheckUrlFolder(const std::string& urlFolder, std::string& error)
{
    // Needs at least "/x/". The inner part, e.g. "wfile/common/crfile" for
    // "/wfile/common/crfile/", must pass the same check as a manifest name.
    if (urlFolder.size() < 3 || urlFolder.front() != '/' || urlFolder.back() != '/' ||
        RezIru::CheckFolderManifestName(urlFolder.substr(1, urlFolder.size() - 2)) !=
            RezIru::FolderManifestError::kNone) {
        error = "URL folder \"" + urlFolder + "\" is not of the form /name/.../ (names of [A-Za-z0-9._-])";
        return false;
    }
    return true;
}

bool PublishFolder(const PublishRequest& request, const RsaKey& key, PublishResult& result, std::string& error)
{
    if (!CheckUrlFolder(request.urlFolder, error))
        return false;
    // Checked before any file is touched, so a public key fails before anything is staged.
    if (!key.isPrivate) {
        error = "signing needs the private key; this is a public key";
        return false;
    }
    // Copy names are passed as coming, so ListNamedFiles accepts them before they exist.
    std::set<std::string> copyNames;
    for (const FolderCopy& copy : request.copies)
        copyNames.insert(copy.name);
    const FolderListing listing =
        request.files ? ListNamedFiles(request.folder, *request.files, copyNames) : ListFolder(request.folder);
    if (!listing.problems.empty()) {
        error = request.folder + " cannot be signed as it is:";
        for (const std::string& problem : listing.problems)
            error += "\n  " + problem;
        return false;
    }
    uint64_t serial = 0;
    if (request.serial) {
        serial = *request.serial;
    } else {
        if (!PreviousSerial(request.folder, request.urlFolder, serial, error))
            return false;
        // Incrementing the largest value would wrap to 0.
        if (serial == UINT64_MAX) {
            error = "the previous serial is the largest there is; give --serial";
            return false;
        }
        ++serial;
    }

    std::map<std::string, FileDigest> files;
    MadeFolders madeFolders;
    std::vector<StagedFile> stages;
    // Room for every copy plus the manifest and signature, so no emplace_back reallocates the
    // vector and moves a stage that is already open.
    stages.reserve(request.copies.size() + 2);
    for (const FolderCopy& copy : request.copies) {
        if (RezIru::CheckFolderManifestName(copy.name) != RezIru::FolderManifestError::kNone) {
            error = copy.name + ": a name a manifest cannot hold";
            return false;
        }
        // Makes the missing parent folders of the copy's name below the folder.
        if (!madeFolders.Make(request.folder, copy.name, error))
            return false;
        stages.emplace_back();
        FileDigest digest;
        // When both are set, bytes win over source.
        if (!stages.back().Open(request.folder + "/" + copy.name, kPublicMode, error) ||
            !(copy.bytes ? WriteAndDigest(*copy.bytes, stages.back(), digest, error)
                         : CopyAndDigest(copy.source, stages.back(), digest, error)))
            return false;
        // With a file list, copies not in it are still staged and committed but left out of the
        // manifest.
        if (!request.files || std::find(request.files->begin(), request.files->end(), copy.name) != request.files->end())
            files[copy.name] = digest;
    }
    for (const std::string& name : listing.names) {
        // Copies were digested from the bytes staged, so the old content at their names is never
        // read.
        if (copyNames.count(name) != 0)
            continue;
        FileDigest digest;
        if (!DigestFile(request.folder + "/" + name, digest, error))
            return false;
        files[name] = digest;
    }

    // The client's own parser has the last word on what was written.
    const std::string text = ManifestText(request.urlFolder, serial, files);
    // Parsing what was rendered catches anything the client's parser would refuse before a
    // signature is made.
    RezIru::FolderManifest parsed;
    size_t line = 0;
    const RezIru::FolderManifestError parseError =
        RezIru::ParseFolderManifest(text.data(), text.size(), request.urlFolder, parsed, &line);
    if (parseError != RezIru::FolderManifestError::kNone) {
        error = std::string("the manifest would not be accepted: ") + RezIru::FolderManifestErrorName(parseError) +
                (line != 0 ? " at line " + std::to_string(line) : std::string());
        return false;
    }
    std::vector<uint8_t> signature;
    if (!SignSha256(key, text, signature, error))
        return false;

    stages.emplace_back();
    if (!StageBytes(request.folder + "/" + kManifestFile, text, stages.back(), error))
        return false;
    stages.emplace_back();
    if (!StageBytes(request.folder + "/" + kSignatureFile,
                    std::string(signature.begin(), signature.end()), stages.back(), error))
        return false;
    // Commits run in vector order: the copies, then the manifest, then the signature last.
    for (StagedFile& stage : stages) {
        if (!stage.Commit(error))
            return false;
    }
    // Reached only when every commit succeeded.
    madeFolders.Keep();
    result.serial = serial;
    result.fileCount = files.size();
    return true;
}

} // namespace tessaro::publish
