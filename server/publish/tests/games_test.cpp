// publish-content games and installers: what they publish verifies with the client's manifest check and reads back
// through the client's list readers to the bytes they put beside it; what they refuse leaves everything as it was.
#include "config_fix/game_lists.h"
#include "server/publish/game_content.h"
#include "server/publish/tests/tool_fixture.h"
#include "support/digest/md5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace tessaro::publish {
namespace {

using ::testing::HasSubstr;

// The games source the repository ships; several tests below depend on the ids, folders and files
// it yields.
const std::string kRepositoryGames = std::string(TESSARO_SOURCE_DIR) + "/tests/content/games.txt";

// --installed is only added when a path is given, so a run without it must not produce an
// installed tree.
Outcome Games(const std::string& content, const std::string& source, const std::string& installed = {})
{
    std::vector<std::string> args = {"games", "--key", kSigningKey, "--content", content, source};
    if (!installed.empty())
        args.insert(args.end(), {"--installed", installed});
    return Tool(args);
}

// Md5Of and then Md5Hex, exactly as the client does, so the lower-case digest matches both the
// list entries and the clean copies' file names.
std::string ClientMd5(const std::string& bytes)
{
    return RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size()));
}

// "\bin\cshell.dll" -> "bin/cshell.dll"
std::string Unix(const std::string& listPath)
{
    // substr(1) drops the leading backslash and assumes one is there; for an empty string it would
    // throw std::out_of_range. Every remaining backslash becomes '/'.
    std::string path = listPath.substr(1);
    for (char& c : path)
        c = c == '\\' ? '/' : c;
    return path;
}

// Every list the common folder holds, read by the client's readers; each entry's clean copy and installed file
// checked against it. Returns the manifest's names ("cfversion.xml", "FOLDER/cf.xml") for verify --files.
std::string CheckReadsBack(const std::string& common, const std::string& installed,
                           std::vector<gamefix::VersionEntry>& versions)
{
    // Parsing uses the client's reader; EXPECT rather than ASSERT lets the loop still check
    // whatever entries did parse.
    EXPECT_EQ(gamefix::ParseVersionList(ReadFile(common + "/cfversion.xml"), &versions), gamefix::ListStatus::kOk);
    std::string names = "cfversion.xml";
    for (const gamefix::VersionEntry& version : versions) {
        SCOPED_TRACE(version.id);
        // The names are joined with commas, in version order after cfversion.xml, which is the
        // form verify --files takes.
        names += "," + version.listFolder + "/cf.xml";
        std::vector<gamefix::FileEntry> files;
        EXPECT_EQ(gamefix::ParseFileList(ReadFile(common + "/" + version.listFolder + "/cf.xml"), &files),
                  gamefix::ListStatus::kOk);
        EXPECT_FALSE(files.empty());
        for (const gamefix::FileEntry& file : files) {
            SCOPED_TRACE(file.fileFullPath);
            // Each clean copy is stored directly in the common folder under its MD5, so reading it
            // by the entry's digest also checks the name.
            const std::string copy = ReadFile(common + "/" + file.fileMd5);
            EXPECT_EQ(ClientMd5(copy), file.fileMd5); // lower case, as the client computes it
            // fileSize is signed 64-bit in the client's entry, hence the cast of the unsigned
            // size.
            EXPECT_EQ(static_cast<int64_t>(copy.size()), file.fileSize);
            // fileName must equal the last backslash component of the full path; if there were no
            // backslash, rfind's npos plus 1 wraps to 0 and the whole path is compared.
            EXPECT_EQ(file.fileName, file.fileFullPath.substr(file.fileFullPath.rfind('\\') + 1));
            EXPECT_TRUE(gamefix::IsSafeListPath(file.fileFullPath));
            if (!installed.empty()) {
                // The installed tree holds each version under its id, with the list path turned
                // into a '/'-separated relative path.
                EXPECT_EQ(ReadFile(installed + "/" + version.id + "/" + Unix(file.fileFullPath)), copy);
            }
        }
    }
    return names;
}

TEST(PublishGames, TheRepositorysGamesVerifyAndReadBack)
{
    TempDir dir;
    const std::string content = dir / "content";
    const std::string common = content + "/file/wfile/common";
    // Other content of the common folder, with lists of their own: neither listed nor touched.
    WriteFile(common + "/crfile/pluginlib.dat", "library");
    WriteFile(common + "/DX/DX/dxwebsetup.exe", "installer");
    const Outcome outcome = Games(content, kRepositoryGames, dir / "installed");
    ASSERT_EQ(outcome.code, 0) << outcome.err;

    std::vector<gamefix::VersionEntry> versions;
    const std::string names = CheckReadsBack(common, dir / "installed", versions);
    const Outcome verified =
        Tool({"verify", "--pub", kSigningPub, "--url-folder", "/wfile/common/", common, "--files", names});
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_EQ(ReadFile(common + "/crfile/pluginlib.dat"), "library");
    EXPECT_FALSE(fs::exists(common + "/cf.xml")); // every version has its list folder

    // What the tests and the demo count on: the three games, a second crossfire version, a nested file.
    std::set<std::string> folders;
    for (const auto& version : versions)
        folders.insert(version.listFolder);
    // Equal sizes mean no two versions share a list folder.
    EXPECT_EQ(folders.size(), versions.size());
    // Each of these version ids must be present in the repository's source.
    for (const char* id : {"3.0.1.410", "3.0.1.420", "1201", "1.200.5.0"})
        EXPECT_NE(gamefix::FindVersion(versions, id), nullptr) << id;
    EXPECT_TRUE(fs::is_regular_file(dir / "installed/3.0.1.410/bin/cshell.dll"));
    EXPECT_TRUE(fs::is_regular_file(dir / "installed/3.0.1.410/crossfire.exe"));
    EXPECT_TRUE(fs::is_regular_file(dir / "installed/1201/csolauncher.exe"));
}

TEST(PublishGames, WritesTheListsAsTheLayoutGivesThem)
{
    TempDir dir;
    // The lines are "version GAME-ID VERSION-ID LIST-FOLDER" and "file SIZE SEED PATH"; comments
    // and blank lines are skipped, and the path's space, '&' and apostrophe test the XML escaping.
    WriteFile(dir / "games.txt", "# a comment\n\nversion 10002 7.8 v7\nfile 5 s \\dir one\\a&b'c.dll\n");
    ASSERT_EQ(Games(dir / "content", dir / "games.txt").code, 0);
    const std::string common = dir / "content/file/wfile/common";
    EXPECT_EQ(ReadFile(common + "/cfversion.xml"),
              "<?xml version=\"1.0\"?>\n<cfversion>\n  <version id=\"7.8\">v7</version>\n</cfversion>\n");
    // A file's bytes are SeededBytes(seed, size), so the expected digest can be computed here
    // without the publisher.
    const std::string md5 = ClientMd5(SeededBytes("s", 5));
    // The game id 10002 does not appear anywhere; description is built as "<name> of csol <version
    // id>", and the three hash elements stay empty.
    EXPECT_EQ(ReadFile(common + "/v7/cf.xml"),
              "<?xml version=\"1.0\"?>\n<cf>\n  <file>\n"
              "    <filename>a&amp;b&apos;c.dll</filename>\n"
              "    <fileFullPath>\\dir one\\a&amp;b&apos;c.dll</fileFullPath>\n"
              "    <filemd5>" + md5 + "</filemd5>\n"
              "    <fileszie>5</fileszie>\n"
              "    <fileversion>1.0.0.1</fileversion>\n"
              "    <company>csol</company>\n"
              "    <description>a&amp;b&apos;c.dll of csol 7.8</description>\n"
              "    <iathash></iathash>\n    <iatexhash></iatexhash>\n    <dirhash></dirhash>\n"
              "  </file>\n</cf>\n");
    std::vector<gamefix::VersionEntry> versions;
    // An empty installed path skips the installed-file comparison.
    CheckReadsBack(common, "", versions);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].id, "7.8");
}

TEST(PublishGames, SameSourceSameBytes)
{
    TempDir dir;
    ASSERT_EQ(Games(dir / "one", kRepositoryGames, dir / "installed-one").code, 0);
    ASSERT_EQ(Games(dir / "two", kRepositoryGames, dir / "installed-two").code, 0);
    // Two runs into separate folders give identical trees, so nothing in the output depends on
    // time or chance.
    EXPECT_EQ(Snapshot(dir / "one"), Snapshot(dir / "two"));
    EXPECT_EQ(Snapshot(dir / "installed-one"), Snapshot(dir / "installed-two"));
    // The documented generator (SplitMix64 from the seed's FNV-1a hash), pinned: published digests stay put.
    EXPECT_EQ(SeededBytes("cf-cshell-400", 11), "\x6a\xe0\x4a\xda\x9a\xf3\x92\x09\x0a\x3a\x45");
    EXPECT_EQ(SeededBytes("", 3), "\x30\xff\xa4");
    // Publishing again takes the next serial and changes nothing else.
    const auto before = Snapshot(dir / "one");
    // Without --installed this run touches only the content folder.
    ASSERT_EQ(Games(dir / "one", kRepositoryGames).code, 0);
    auto after = Snapshot(dir / "one");
    EXPECT_THAT(after["file/wfile/common/manifest.txt"], HasSubstr("\nserial 2\n"));
    // Only the manifest and its signature may differ; copying the earlier ones back must leave the
    // trees equal.
    for (const char* signedFile : {"file/wfile/common/manifest.txt", "file/wfile/common/manifest.sig"})
        after[signedFile] = before.at(signedFile);
    EXPECT_EQ(after, before);
}

TEST(PublishGames, RefusesAndChangesNothing)
{
    const std::string v = "version 10001 1.0 v1\n";
    const struct {
        const char* name;
        std::string source;
        const char* expected;
    } cases[] = {
        {"non-ASCII path", v + "file 1 s \\\xe6\x96\x87.dll\n", "line 2: not ASCII"},
        {"dot-dot", v + "file 1 s \\bin\\..\\x.dll\n", "line 2: path \\bin\\..\\x.dll: a . or .. component"},
        {"colon", v + "file 1 s \\c:x.dll\n", "holds ':'"},
        {"slash", v + "file 1 s \\bin/x.dll\n", "holds '/'"},
        {"no leading backslash", v + "file 1 s bin\\x.dll\n", "line 2: path bin\\x.dll: does not start with \\"},
        {"empty component", v + "file 1 s \\bin\\\\x.dll\n", "an empty component"},
        {"trailing dot", v + "file 1 s \\x.dll.\n", "ending in '.' or a space"},
        {"device name", v + "file 1 s \\bin\\Com1.dll\n", "a DOS device name"},
        {"two spaces", v + "file 1 s \\a  b.dll\n", "two spaces in a row"},
        {"path twice ignoring case", v + "file 1 s \\A.dll\nfile 2 t \\a.DLL\n", "line 3: path \\a.DLL given twice"},
        {"version id twice", v + "version 10002 1.0 v2\n", "line 2: version id 1.0 given twice"},
        {"no list folder", "version 10001 1.0\n", "line 1: version takes GAME-ID VERSION-ID LIST-FOLDER"},
        {"folder crfile", "version 10001 1.0 crfile\n", "list folder crfile is a name the common folder holds"},
        {"folder DX in other case", "version 10001 1.0 dx\n", "list folder dx is a name the common folder holds"},
        {"folder dot", "version 10001 1.0 .\n", "line 1: the list folder is not of [A-Za-z0-9._-] (nor . or ..)"},
        {"folder dot-dot", "version 10001 1.0 ..\n", "the list folder is not of"},
        {"folder with slash", "version 10001 1.0 a/b\n", "the list folder is not of"},
        {"folder like a clean copy", "version 10001 1.0 0123456789abcdef0123456789ABCDEF\n",
         "named like a clean copy"},
        {"folder twice", v + "version 10001 2.0 V1\n", "line 2: list folder V1 used twice"},
        {"size over 2^31-1", v + "file 2147483648 s \\a.dll\n", "line 2: the size is not a decimal number of at most"},
        {"negative size", v + "file -1 s \\a.dll\n", "the size is not a decimal number"},
        {"file before version", "file 1 s \\a.dll\n", "line 1: a file before any version"},
        {"carriage return", "version 10001 1.0 v1\r\n", "line 1: a control character"},
        {"unknown keyword", v + "files 1 s \\a.dll\n", "line 2: neither"},
        {"version id with space", "version 10001 1 0 v1\n", "version takes"},
        {"game id not a number", "version crossfire 1.0 v1\n", "the game id is not a decimal number"},
    };
    TempDir dir;
    const std::string content = dir / "content";
    // The refusals are checked against a content folder already populated by a good run, which
    // each must leave byte for byte as it was.
    ASSERT_EQ(Games(content, kRepositoryGames).code, 0);
    const auto before = Snapshot(content);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "games.txt", c.source);
        // --installed is given so that checking it stays absent shows a refusal happens before
        // anything is installed.
        const Outcome outcome = Games(content, dir / "games.txt", dir / "installed");
        EXPECT_EQ(outcome.code, 1);
        // Every error starts with the source file's path and ": ".
        EXPECT_THAT(outcome.err, HasSubstr(dir / "games.txt: "));
        EXPECT_THAT(outcome.err, HasSubstr(c.expected));
        EXPECT_EQ(Snapshot(content), before);
        EXPECT_FALSE(fs::exists(dir / "installed"));
    }
    // The size limit itself is accepted (not made: the refusal is what matters here, not 2 GiB of bytes).
    WriteFile(dir / "games.txt", v + "file 2147483647 s \\a.dll\nfile 1 s \\a.dll\n");
    EXPECT_THAT(Games(content, dir / "games.txt").err, HasSubstr("line 3: path \\a.dll given twice"));
}

TEST(PublishInstallers, TheStandInsSignedInTheirFolder)
{
    TempDir dir;
    const std::string tree = dir / "windows-x64";
    // The three installer files the command expects, each under bin/standins of the tree with its
    // own bytes.
    for (const char* name : {"dxwebsetup.exe", "vcredist2005.exe", "xliveredist.msi"})
        WriteFile(tree + "/bin/standins/" + name, std::string("stand-in ") + name);
    const std::string content = dir / "content";
    const Outcome outcome = Tool({"installers", "--key", kSigningKey, "--content", content, tree});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    // Installers are published into common/DX/DX and signed there with their own manifest.
    const std::string folder = content + "/file/wfile/common/DX/DX";
    EXPECT_EQ(ReadFile(folder + "/vcredist2005.exe"), "stand-in vcredist2005.exe");
    const Outcome verified = Tool({"verify", "--pub", kSigningPub, "--url-folder", "/wfile/common/DX/DX/", folder});
    EXPECT_EQ(verified.code, 0) << verified.err;
    // The manifest lists exactly the three installers.
    EXPECT_THAT(verified.out, HasSubstr("3 files"));

    fs::remove(tree + "/bin/standins/xliveredist.msi");
    const auto before = Snapshot(content);
    // With one installer missing, the whole command is refused and the earlier copies and manifest
    // stay as they were.
    const Outcome missing = Tool({"installers", "--key", kSigningKey, "--content", content, tree});
    EXPECT_EQ(missing.code, 1);
    EXPECT_THAT(missing.err, HasSubstr("bin/standins/xliveredist.msi: no such file"));
    EXPECT_EQ(Snapshot(content), before);
}

} // namespace
} // namespace tessaro::publish
