/*
 * Publishes the synthetic games. It parses the games source, renders cfversion.xml and one cf.xml
 * per version, and checks each with the client's list readers. It then hands them, with each
 * distinct file's bytes named by its MD5, to PublishFolder as one signed folder. The manifest
 * lists only the list files. When an installed folder is requested, every file is also staged
 * there under its version id and committed only after the content was published.
 */
#include "server/publish/game_publisher.h"

#include "server/publish/folder_publisher.h"

#include "config_fix/game_lists.h"
#include "server/publish/game_content.h"
#include "server/publish/game_source.h"
#include "server/publish/made_folders.h"
#include "server/publish/staged_file.h"

#include <map>

namespace tessaro::publish {
namespace {

constexpr size_t kMaxSourceLength = 1024 * 1024;
constexpr mode_t kInstalledMode = 0644;

// "\bin\cshell.dll" -> "bin/cshell.dll".
std::string LocalPath(const std::string& listPath)
{
    // Drops the first character, the leading backslash of a list path.
    std::string path = listPath.substr(1);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

// The client's readers have the last word on the lists written: each parses and reads back what was meant.
bool ClientReadsVersionList(const std::string& xml, const std::vector<GameVersion>& versions, std::string& error)
{
    std::vector<gamefix::VersionEntry> entries;
    const gamefix::ListStatus status = gamefix::ParseVersionList(xml, &entries);
    // Entries must match the versions one by one and in order; on any mismatch the error carries
    // the reader's status.
    bool same = status == gamefix::ListStatus::kOk && entries.size() == versions.size();
    for (size_t i = 0; same && i < entries.size(); ++i)
        same = entries[i].id == versions[i].versionId && entries[i].listFolder == versions[i].listFolder;
    if (!same)
        error = std::string("the client would not read cfversion.xml as written (") + gamefix::ListStatusText(status) + ")";
    return same;
}

bool ClientReadsFileList(const std::string& xml, const GameVersion& version, const std::vector<std::string>& md5s,
                         std::string& error)
{
    std::vector<gamefix::FileEntry> entries;
    const gamefix::ListStatus status = gamefix::ParseFileList(xml, &entries);
    bool same = status == gamefix::ListStatus::kOk && entries.size() == version.files.size();
    for (size_t i = 0; same && i < entries.size(); ++i) {
        same = entries[i].fileFullPath == version.files[i].path && entries[i].fileMd5 == md5s[i] &&
               entries[i].fileSize == version.files[i].size;
    }
    if (!same) {
        error = "the client would not read " + version.listFolder + "/cf.xml as written (" +
                gamefix::ListStatusText(status) + ")";
    }
    return same;
}

} // namespace

bool PublishGames(const GamesRequest& request, const RsaKey& key, GamesResult& result, std::string& error)
{
    std::string text;
    std::vector<GameVersion> versions;
    if (!ReadWholeFile(request.source, kMaxSourceLength, text, error))
        return false;
    if (!ParseGameSource(text, versions, error)) {
        error = request.source + ": " + error;
        return false;
    }

    PublishRequest publish;
    publish.folder = request.content + "/" + kGamesFolder;
    publish.urlFolder = kGamesUrlFolder;
    // The manifest lists only the lists; each version's cf.xml is appended below.
    publish.files = std::vector<std::string>{"cfversion.xml"};
    publish.copies.push_back({"cfversion.xml", {}, VersionListXml(versions)});
    if (!ClientReadsVersionList(*publish.copies.back().bytes, versions, error))
        return false;
    // Keyed by MD5, so files with identical bytes are copied once; emplace keeps the first.
    std::map<std::string, const std::string*> cleanCopies; // MD5 -> bytes
    std::vector<std::string> bytesOfFiles;                 // every file's bytes, in source order
    size_t fileCount = 0;
    for (const GameVersion& version : versions)
        fileCount += version.files.size();
    // Reserved to the full total, so push_back never reallocates and the pointers kept in
    // cleanCopies stay valid.
    bytesOfFiles.reserve(fileCount);
    for (const GameVersion& version : versions) {
        std::vector<std::string> md5s;
        for (const GameFile& file : version.files) {
            bytesOfFiles.push_back(SeededBytes(file.seed, file.size));
            md5s.emplace_back();
            if (!Md5Hex(bytesOfFiles.back(), md5s.back(), error))
                return false;
            cleanCopies.emplace(md5s.back(), &bytesOfFiles.back());
        }
        const std::string list = version.listFolder + "/cf.xml";
        publish.copies.push_back({list, {}, FileListXml(version, md5s)});
        if (!ClientReadsFileList(*publish.copies.back().bytes, version, md5s, error))
            return false;
        publish.files->push_back(list);
    }
    for (const auto& [md5, bytes] : cleanCopies)
        publish.copies.push_back({md5, {}, *bytes});

    // The installed files are staged first and put in place only after the content was published.
    std::vector<StagedFile> installed;
    MadeFolders installedFolders;
    if (request.installed) {
        // Creates the installed root itself; installedFolders handles the folders below it.
        if (!MakeFolderPath(*request.installed, error))
            return false;
        installed.reserve(fileCount);
        size_t index = 0;
        for (const GameVersion& version : versions) {
            for (const GameFile& file : version.files) {
                const std::string name = version.versionId + "/" + LocalPath(file.path);
                installed.emplace_back();
                // index walks bytesOfFiles in the same version-then-file order in which it was
                // filled.
                const std::string& bytes = bytesOfFiles[index++];
                if (!installedFolders.Make(*request.installed, name, error) ||
                    !installed.back().Open(*request.installed + "/" + name, kInstalledMode, error) ||
                    !installed.back().Write(bytes.data(), bytes.size(), error))
                    return false;
            }
        }
    }

    PublishResult published;
    // The games folder is created before it is published.
    if (!MakeFolderPath(publish.folder, error) || !PublishFolder(publish, key, published, error))
        return false;
    // Installed files are committed only once publishing succeeded.
    for (StagedFile& stage : installed) {
        if (!stage.Commit(error))
            return false;
    }
    installedFolders.Keep();
    result.versionCount = versions.size();
    result.fileCount = fileCount;
    result.copyCount = cleanCopies.size();
    result.serial = published.serial;
    return true;
}

} // namespace tessaro::publish
