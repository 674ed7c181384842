/*
 * Builds a Plan from every set before anything is written, then lays it out below the content
 * folder. PublishSysfiles lists the input's set folders in sorted order, reads each one with
 * ReadSystemSet, refuses two sets with the same system key folder, and folds each set into the
 * Plan through AddSet, which also rejects conflicting MD5s. Writing then stages the signed answer
 * files and the clean copies through Stages, and publishes the def_sys and crfile folders with
 * PublishFolder. Only after all of that succeeds are the staged files committed. The Plan's maps
 * are ordered and the folders are sorted, which fixes the order of every list written.
 */
#include "server/publish/sysfile_publisher.h"

#include "server/publish/answer_signer.h"
#include "server/publish/ascii_text.h"
#include "server/publish/file_digest.h"
#include "server/publish/folder_publisher.h"
#include "server/publish/made_folders.h"
#include "server/publish/staged_file.h"
#include "server/publish/system_set.h"
#include "support/digest/md5.h"
#include "sysfile/index_file.h"
#include "sysfile/lookup_names.h"
#include "sysfile/system_key.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace tessaro::publish {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPublicMode = 0644;
// Paths below request.content. The two Url constants name the same def_sys and crfile folders as
// they appear to the server, and are passed to PublishFolder.
constexpr char kInfoFolder[] = "file/wfile/sys3_info";
constexpr char kCommonFolder[] = "file/wfile/sys3_common";
constexpr char kCleanFolder[] = "file/sysfiles2/files";
constexpr char kDefaultFolder[] = "file/wfile/def_sys";
constexpr char kDefaultUrlFolder[] = "/wfile/def_sys/";
constexpr char kIndexFolder[] = "file/wfile/common/crfile";
constexpr char kIndexUrlFolder[] = "/wfile/common/crfile/";

RezIru::BuildArch ArchOf(const SystemSet& set)
{
    return set.x64 ? RezIru::BuildArch::kX64 : RezIru::BuildArch::kX86;
}

// Names and MD5s are of [a-z0-9._-] (checked when the set was read), so nothing needs escaping; the check stays
// as a guard for the JSON written.
bool JsonString(const std::string& text, std::string& json, std::string& error)
{
    // Refuses instead of escaping: a quote, a backslash or a control character would end the
    // string early or break the JSON.
    if (text.find_first_of("\"\\") != std::string::npos ||
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        error = "\"" + text + "\" cannot stand in an answer unescaped";
        return false;
    }
    json += "\"" + text + "\"";
    return true;
}

// Everything the sets contribute, keyed so that duplicates across sets collapse. emplace keeps the
// first source seen for each MD5 and for each key-folder/MD5 pair.
struct Plan {
    // lookup name -> "update.os.lang.sp.branch>version" -> md5
    std::map<std::string, std::map<std::string, std::string>> answers;
    std::map<std::string, std::string> common;        // md5 -> a source with those bytes
    std::map<std::string, std::string> clean;         // "key[.x64]/md5" -> source
    std::map<std::string, std::map<std::string, std::string>> defaults; // version key -> name -> source
    std::map<std::string, std::string> indexes;       // index file name -> bytes
};

bool AddSet(const SystemSet& set, Plan& plan, std::string& error)
{
    const RezIru::BuildArch arch = ArchOf(set);
    const std::wstring systemKey = sysfile::SystemKey(set.facts);
    const std::string keyFolder = NarrowAscii(sysfile::CleanFileKeyFolder(systemKey, arch));
    const std::string versionKey = NarrowAscii(sysfile::VersionKey(set.facts, set.browser));
    std::vector<sysfile::IndexRecord> records;
    std::map<std::string, std::string> defaultMd5; // name -> md5 of its default copy
    for (const SetFile& file : set.files) {
        const std::string lookup = NarrowAscii(sysfile::LookupName(WidenAscii(file.name), arch));
        const std::string entry =
            file.update + "." + set.os + "." + set.language + "." + set.sp + "." + file.branch + ">" + file.version;
        // The same entry from two files is accepted only with the same MD5. Identical rows
        // collapse into one; a different MD5 is an error, because an answer row holds only one.
        const auto [row, inserted] = plan.answers[lookup].emplace(entry, file.md5);
        if (!inserted && row->second != file.md5) {
            error = file.source + ": " + lookup + " has two MD5s for " + entry + " (" + row->second + " and " +
                    file.md5 + ")";
            return false;
        }
        // Any source with a given MD5 has the same bytes, so which source is kept does not matter.
        plan.common.emplace(file.md5, file.source);
        plan.clean.emplace(keyFolder + "/" + file.md5, file.source);
        if (file.update != "default")
            continue;
        // def_sys holds a file by its name alone, so every default copy of one name in a set must
        // share one MD5.
        const auto [copy, fresh] = defaultMd5.emplace(file.name, file.md5);
        if (!fresh && copy->second != file.md5) {
            error = file.source + ": a second default copy of " + file.name + " with other bytes; def_sys holds one";
            return false;
        }
        plan.defaults[versionKey][file.name] = file.source;
        // Joins the set's Windows folder and the file's path below it using backslashes, the form
        // the index path key is taken from.
        std::wstring windowsPath = set.facts.windowsFolder + L"\\" + WidenAscii(file.path);
        std::replace(windowsPath.begin(), windowsPath.end(), L'/', L'\\');
        sysfile::IndexRecord record;
        record.pathKey = sysfile::IndexPathKey(sysfile::NormalizeIndexPath(windowsPath, set.facts.windowsFolder));
        // Converts the hex MD5 two digits at a time into the record's bytes. This relies on md5
        // holding two hex digits for each byte of contentMd5, as Md5Hex gives.
        for (size_t i = 0; i < record.contentMd5.size(); ++i)
            record.contentMd5[i] = static_cast<uint8_t>(std::stoul(file.md5.substr(2 * i, 2), nullptr, 16));
        records.push_back(record);
    }
    const std::string indexName = NarrowAscii(sysfile::IndexFileName(systemKey, arch));
    // An empty index name means this set's key has no index, and no index file is written for the
    // set.
    if (!indexName.empty()) {
        std::string bytes;
        // A failure of WriteIndex is reported as two default copies of one path with different
        // bytes.
        if (!sysfile::WriteIndex(records, &bytes)) {
            error = set.folder + ": two default copies of one path with other bytes";
            return false;
        }
        plan.indexes[indexName] = bytes;
    }
    return true;
}

// The answer is a JSON array: the lookup name first, then one "entry>md5" string per row, in the
// map's sorted order.
bool AnswerText(const std::string& lookup, const std::map<std::string, std::string>& rows, std::string& json,
                std::string& error)
{
    json = "[";
    if (!JsonString(lookup, json, error))
        return false;
    for (const auto& [entry, md5] : rows) {
        json += ",";
        if (!JsonString(entry + ">" + md5, json, error))
            return false;
    }
    json += "]";
    return true;
}

// Collects StagedFiles for one content folder. Bytes and Copy each create folders through
// MadeFolders, write the stage, and finish it so that no descriptor stays open. Commit puts the
// stages in place in order and then keeps the made folders. If Stages is destroyed before that,
// each StagedFile removes its own stage.
class Stages {
public:
    explicit Stages(std::string content) : content_(std::move(content)) {}
    bool Bytes(const std::string& name, const std::string& bytes, std::string& error)
    {
        return Open(name, error) && stages_.back().Write(bytes.data(), bytes.size(), error) &&
               stages_.back().Finish(error);
    }
    bool Copy(const std::string& name, const std::string& source, std::string& error)
    {
        FileDigest digest;
        return Open(name, error) && CopyAndDigest(source, stages_.back(), digest, error) &&
               stages_.back().Finish(error);
    }
    bool Commit(std::string& error)
    {
        for (StagedFile& stage : stages_) {
            if (!stage.Commit(error))
                return false;
        }
        folders_.Keep();
        return true;
    }

private:
    bool Open(const std::string& name, std::string& error)
    {
        // The stage is added before Open, so even a half-made stage sits in the vector and its
        // destructor removes it. StagedFile's noexcept move lets the vector grow without copying.
        stages_.emplace_back();
        return folders_.Make(content_, name, error) && stages_.back().Open(content_ + "/" + name, kPublicMode, error);
    }
    std::string content_;
    MadeFolders folders_;
    std::vector<StagedFile> stages_;
};

} // namespace

bool PublishSysfiles(const SysfilesRequest& request, const RsaKey& key, SysfilesResult& result, std::string& error)
{
    // Refused before any set is read, so a public key fails at once instead of after all the
    // checks.
    if (!key.isPrivate) {
        error = "signing needs the private key; this is a public key";
        return false;
    }
    std::vector<std::string> setFolders;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(request.input, ec)) {
        const std::string name = entry.path().filename().string();
        // Hidden entries are skipped and are not taken as sets.
        if (name[0] == '.')
            continue;
        // is_directory follows links, so is_symlink is checked as well to refuse a link to a
        // folder.
        if (!entry.is_directory(ec) || entry.is_symlink(ec)) {
            error = entry.path().string() + ": not a set folder; the input holds one folder per set";
            return false;
        }
        setFolders.push_back(entry.path().string());
    }
    if (ec) {
        error = request.input + ": " + ec.message();
        return false;
    }
    // Sorting fixes the order in which sets are added, and so which source emplace keeps for a
    // shared MD5.
    std::sort(setFolders.begin(), setFolders.end());
    if (setFolders.empty()) {
        error = request.input + ": no set folder in it";
        return false;
    }

    Plan plan;
    std::map<std::string, std::string> setOfKey; // "key[.x64]" -> set folder
    for (const std::string& folder : setFolders) {
        SystemSet set;
        if (!ReadSystemSet(folder, set, error))
            return false;
        const std::string keyFolder =
            NarrowAscii(sysfile::CleanFileKeyFolder(sysfile::SystemKey(set.facts), ArchOf(set)));
        // Two sets with one key folder would write their clean copies and their index under the
        // same names.
        const auto [other, inserted] = setOfKey.emplace(keyFolder, folder);
        if (!inserted) {
            error = folder + "/set.txt: the same system key " + keyFolder + " as " + other->second +
                    "/set.txt; one set per key";
            return false;
        }
        if (!AddSet(set, plan, error))
            return false;
    }

    // Everything checked: stage the plain files, sign the listed folders, then put the plain files in place.
    if (!MakeFolderPath(request.content, error))
        return false;
    Stages stages(request.content);
    for (const auto& [lookup, rows] : plan.answers) {
        std::string json;
        std::vector<uint8_t> signature;
        const std::string name = std::string(kInfoFolder) + "/" + lookup + kAnswerSuffix;
        // The signature covers exactly the json bytes that are staged, so each .sig matches the
        // answer beside it.
        if (!AnswerText(lookup, rows, json, error) || !SignSha256(key, json, signature, error) ||
            !stages.Bytes(name, json, error) ||
            !stages.Bytes(name + kAnswerSignatureSuffix, std::string(signature.begin(), signature.end()), error))
            return false;
    }
    for (const auto& [md5, source] : plan.common) {
        if (!stages.Copy(std::string(kCommonFolder) + "/" + md5, source, error))
            return false;
    }
    for (const auto& [name, source] : plan.clean) {
        if (!stages.Copy(std::string(kCleanFolder) + "/" + name, source, error))
            return false;
    }
    // These folders are published before stages.Commit, so a failure here leaves the answers and
    // copies unpublished, and their stages are removed.
    for (const auto& [versionKey, files] : plan.defaults) {
        PublishRequest folder;
        folder.folder = request.content + "/" + kDefaultFolder + "/" + versionKey;
        folder.urlFolder = std::string(kDefaultUrlFolder) + versionKey + "/";
        for (const auto& [name, source] : files)
            folder.copies.push_back({name, source, {}});
        PublishResult published;
        if (!MakeFolderPath(folder.folder, error) || !PublishFolder(folder, key, published, error))
            return false;
    }
    if (!plan.indexes.empty()) {
        PublishRequest crfile;
        crfile.folder = request.content + "/" + kIndexFolder;
        crfile.urlFolder = kIndexUrlFolder;
        for (const auto& [name, bytes] : plan.indexes)
            crfile.copies.push_back({name, {}, bytes});
        PublishResult published;
        if (!MakeFolderPath(crfile.folder, error) || !PublishFolder(crfile, key, published, error))
            return false;
    }
    // Committed last. If any earlier step failed, Stages' destructor removes every stage.
    if (!stages.Commit(error))
        return false;
    result.setCount = setFolders.size();
    result.answerCount = plan.answers.size();
    // Counts distinct MD5s, not files: one copy shared by several sets counts once.
    result.copyCount = plan.common.size();
    result.indexCount = plan.indexes.size();
    return true;
}

} // namespace tessaro::publish
