// publish-content sysfiles on the built fixture sets: what it writes, read back with the client's own code
// (answer evaluator, signature check, index lookup) and md5sum, and every refusal leaving the content as it was.
#include "server/publish/key_export.h"
#include "server/publish/tests/tool_fixture.h"
#include "support/digest/md5.h"
#include "support/trust/signature.h"
#include "sysfile/file_answer.h"
#include "sysfile/index_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <set>

namespace tessaro::publish {
namespace {

using ::testing::HasSubstr;

const std::string kSets = TESSARO_SYSFILE_SETS;

// Runs the tool's sysfiles command with the build signing key, publishing the sets under input
// into content; callers check the returned code, out and err.
Outcome Sysfiles(const std::string& content, const std::string& input = kSets)
{
    return Tool({"sysfiles", "--key", kSigningKey, "--content", content, input});
}

std::string Md5sum(const std::string& path)
{
    std::string output;
    // Single quotes keep a fixture path with spaces as one md5sum argument.
    FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
    char buffer[256];
    size_t n;
    // Reads the whole md5sum output in 256-byte chunks until fread returns zero.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    // md5sum prints the 32 hex digits first, then a separator and the name, so the first 32
    // characters are the digest alone; empty output gives an empty string, which fails any
    // comparison.
    return output.substr(0, 32);
}

std::wstring Wide(const std::string& ascii)
{
    // Widens char by char, so it is only right for ASCII; every name, version and MD5 passed here
    // is ASCII.
    return std::wstring(ascii.begin(), ascii.end());
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    // Starts with one empty part, so text without the separator gives one part, and "a..b" split
    // on '.' gives "a", "", "b"; empty fields survive and are rejected later by AllOf.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool AllOf(const std::string& text, const char* allowed)
{
    // The empty string is refused, so an empty field between two separators never passes a check.
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

// "update.os.lang.sp.branch>a.b.c.d>md5": the vocabulary, "%d.%d.%d.%d" and lower-case hex.
bool IsAnswerRow(const std::string& row)
{
    // Exactly three '>' fields: the key, the version and the MD5; a fourth '>' anywhere fails the
    // row.
    const std::vector<std::string> fields = Split(row, '>');
    if (fields.size() != 3)
        return false;
    // Split on '.', "default.xp.chs.sp3.gdr" gives five parts: update, OS, language, service pack,
    // branch.
    const std::vector<std::string> key = Split(fields[0], '.');
    const std::set<std::string> os = {"xp", "2003", "vista", "win7"}, languages = {"chs", "enu"},
                                sps = {"sp0", "sp1", "sp2", "sp3"}, branches = {"gdr", "rtm", "qfe", "ldr"};
    // Only the update part is free text, limited to lower case, digits, '_' and '-', so
    // "KB2618444" fails; the other four must come from the closed sets above.
    if (key.size() != 5 || !AllOf(key[0], "abcdefghijklmnopqrstuvwxyz0123456789_-") || os.count(key[1]) == 0 ||
        languages.count(key[2]) == 0 || sps.count(key[3]) == 0 || branches.count(key[4]) == 0)
        return false;
    const std::vector<std::string> version = Split(fields[1], '.');
    for (const std::string& part : version) {
        // Each version part has only digits, at most five of them, no leading zero unless it is
        // "0" itself, and a value up to 65535: "08" and "65536" fail, "0" passes. The digit and
        // length checks come first, so stoul never sees a bad or oversized string.
        if (!AllOf(part, "0123456789") || part.size() > 5 || (part.size() > 1 && part[0] == '0') ||
            std::stoul(part) > 65535)
            return false;
    }
    // "8.0.6001.18702" passes with four parts; the MD5 must be 32 lower-case hex digits, so an
    // upper-case digest fails.
    return version.size() == 4 && fields[2].size() == 32 && AllOf(fields[2], "0123456789abcdef");
}

TEST(PublishSysfiles, SameSetsSameBytes)
{
    TempDir dir;
    // The count in the output is the number of set folders under kSets.
    const Outcome one = Sysfiles(dir / "one");
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_THAT(one.out, HasSubstr("3 system sets"));
    ASSERT_EQ(Sysfiles(dir / "two").code, 0);
    // Two runs on the same input into different folders must give identical trees, so the output
    // depends on nothing but the input.
    EXPECT_EQ(Snapshot(dir / "one"), Snapshot(dir / "two"));
}

TEST(PublishSysfiles, WhatIsWrittenIsWhatTheClientAccepts)
{
    TempDir dir;
    const std::string content = dir / "content";
    ASSERT_EQ(Sysfiles(content).code, 0);
    const std::string file = content + "/file";

    // Clean copies are named by the MD5 of their bytes, by an independent tool.
    size_t copies = 0;
    // These folders hold the published clean copies; each file name must equal md5sum of its own
    // bytes.
    for (const std::string& folder : {file + "/wfile/sys3_common", file + "/sysfiles2/files/0501.0300.2052.x64",
                                     file + "/sysfiles2/files/0501.0300.2052",
                                     file + "/sysfiles2/files/0601.0100.0000.x64"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(Md5sum(entry.path().string()), entry.path().filename().string());
            ++copies;
        }
    }
    // Guards against empty folders passing the loop without checking anything.
    EXPECT_GT(copies, 0u);

    // Every answer: element 0 its file name, each row in the vocabulary, the signature verifies with the build key.
    Modulus signing{};
    std::string error;
    // ParseKeyExport fills the modulus from the exported public key, or returns false and sets
    // error.
    ASSERT_TRUE(ParseKeyExport(ReadFile(kSigningPub), signing, error)) << error;
    const RezIru::SignaturePublicKey key{signing.data(), signing.size()};
    size_t answers = 0;
    for (const auto& entry : fs::directory_iterator(file + "/wfile/sys3_info")) {
        const std::string name = entry.path().filename().string();
        // Only the .json answers are read; their .sig siblings are loaded beside them.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0)
            continue;
        SCOPED_TRACE(name);
        ++answers;
        const std::string body = ReadFile(entry.path().string());
        const std::string signature = ReadFile(entry.path().string() + ".sig");
        size_t slot = 0;
        // The body is checked against the one build key; slot is an output the test does not read.
        EXPECT_EQ(RezIru::VerifySignature(body.data(), body.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                                          signature.size(), &key, 1, slot),
                  RezIru::SignatureError::kNone);
        const std::string lookup = name.substr(0, name.size() - 5);
        // For "wininet.dll.x64.json" the lookup is "wininet.dll.x64", and the body must start with
        // ["wininet.dll.x64"; the 3 counts the bracket and the two quotes.
        ASSERT_EQ(body.compare(0, lookup.size() + 3, "[\"" + lookup + "\""), 0) << body;
        ASSERT_EQ(body.back(), ']');
        // Rows are quoted and hold no comma or quote of their own.
        std::vector<std::string> rows;
        // Skips the opening bracket, the quoted lookup and its comma, and drops the closing ']'.
        // For ["a","r"] (9 bytes, lookup "a") it takes 3 bytes from offset 5, which gives "r"
        // still in quotes.
        for (const std::string& quoted : Split(body.substr(lookup.size() + 4, body.size() - lookup.size() - 5), ',')) {
            ASSERT_GE(quoted.size(), 2u) << body;
            ASSERT_EQ(quoted.front(), '"');
            ASSERT_EQ(quoted.back(), '"');
            rows.push_back(quoted.substr(1, quoted.size() - 2));
            EXPECT_TRUE(IsAnswerRow(rows.back())) << rows.back();
        }
        // Rows must be in byte order and there must be at least one of them.
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        EXPECT_FALSE(rows.empty());
    }
    EXPECT_EQ(answers, 16u); // eight names, x86 and x64
    // The tool's own verify must also accept the whole answer folder.
    EXPECT_EQ(Tool({"verify", "--pub", kSigningPub, file + "/wfile/sys3_info"}).code, 0);

    // The client's evaluator picks the KB's gdr row (never the qfe one) where the update is installed.
    const struct {
        const char* lookup;
        const char* os;
        const char* language;
        const char* sp;
        const char* update;
        const char* chosen;
        const char* fixture;
    } choices[] = {
        {"wininet.dll.x64", "xp", "chs", "sp3", "kb2618444", "8.0.6001.19170",
         "xp-chs-sp3-x64/kb2618444/gdr/system32/wininet.dll"},
        {"wininet.dll.x64", "win7", "enu", "sp1", "package_for_kb2618444", "8.0.7601.17720",
         "win7-enu-sp1-x64/package_for_kb2618444/gdr/system32/wininet.dll"},
        {"wininet.dll", "xp", "chs", "sp3", "", "8.0.6001.18702", "xp-chs-sp3-x86/default/gdr/system32/wininet.dll"},
        {"wininet.dll", "xp", "enu", "sp3", "kb2618444", nullptr, nullptr},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(std::string(c.lookup) + " " + c.os + " " + c.update);
        sysfile::SystemInventory inventory;
        inventory.os = Wide(c.os);
        inventory.language = Wide(c.language);
        inventory.servicePack = Wide(c.sp);
        // Every inventory carries the "default" update, the update folder name the sets use; the
        // case's update is added only when it names one.
        inventory.updates = {L"default"};
        if (*c.update != '\0')
            inventory.updates.insert(Wide(c.update));
        sysfile::FileRecordChoice choice;
        const int32_t result = sysfile::EvaluateFileAnswer(
            ReadFile(file + "/wfile/sys3_info/" + c.lookup + ".json"), Wide(c.lookup), inventory, &choice);
        if (c.chosen == nullptr) {
            EXPECT_EQ(result, sysfile::kAnswerNothingApplies);
            continue;
        }
        ASSERT_EQ(result, sysfile::kAnswerChosen);
        EXPECT_EQ(choice.version, Wide(c.chosen));
        // The chosen MD5 must be that of the exact source file in the fixture sets.
        EXPECT_EQ(choice.md5, Wide(Md5sum(kSets + "/" + c.fixture)));
    }

    // The signed folders verify as a client takes them: the default copies and crfile with its indexes.
    for (const char* url : {"/wfile/def_sys/0501.0300.2052.0800/", "/wfile/def_sys/0501.0300.2052.0800.x64/",
                                  "/wfile/def_sys/0601.0100.0000.0800.x64/", "/wfile/common/crfile/"}) {
        SCOPED_TRACE(url);
        // Each folder is verified under the URL path a client fetches it from.
        const Outcome verified = Tool({"verify", "--pub", kSigningPub, "--url-folder", url, file + url});
        EXPECT_EQ(verified.code, 0) << verified.err;
    }
    // The x64 default copy is byte for byte the xp-chs-sp3-x64 default gdr wininet.dll.
    EXPECT_EQ(ReadFile(file + "/wfile/def_sys/0501.0300.2052.0800.x64/wininet.dll"),
              ReadFile(kSets + "/xp-chs-sp3-x64/default/gdr/system32/wininet.dll"));
    // Only keys of the index table get an index: 6.1 SP1 is not among them.
    std::set<std::string> crfile;
    // Collects crfile's names so the whole listing, manifest included, can be compared at once.
    for (const auto& entry : fs::directory_iterator(file + "/wfile/common/crfile"))
        crfile.insert(entry.path().filename().string());
    EXPECT_EQ(crfile, (std::set<std::string>{"0501.0300.2052.x64sysfix.idx", "0501.0300.2052sysfix.idx",
                                             "manifest.sig", "manifest.txt"}));
    // The index finds explorer.exe below the Windows folder with the client's lookup.
    const std::string index = ReadFile(file + "/wfile/common/crfile/0501.0300.2052sysfix.idx");
    // LookupIndex fills found with the MD5 stored for the normalized path key, or returns false.
    RezIru::Md5Digest found{};
    ASSERT_TRUE(sysfile::LookupIndex(index.data(), index.size(),
                                     sysfile::IndexPathKey(sysfile::NormalizeIndexPath(L"c:\\windows\\Explorer.EXE",
                                                                                       L"C:\\WINDOWS")),
                                     &found));
    // The key without ".x64" is the x86 set's index, so the digest must match the x86
    // explorer.exe.
    EXPECT_EQ(RezIru::Md5Hex(found), Md5sum(kSets + "/xp-chs-sp3-x86/default/gdr/explorer.exe"));
}

// Real sets hold thousands of files: staging them must not keep a descriptor open for each. The fixtures stage
// about a hundred files; 48 descriptors are enough only when each stage is closed once written.
TEST(PublishSysfiles, HoldsNoDescriptorPerStagedFile)
{
    TempDir dir;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, so it can be restored to the saved value afterwards.
    low.rlim_cur = 48;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const Outcome outcome = Sysfiles(dir / "content");
    // Restored before the check, so later tests run under the old limit whatever the outcome.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(outcome.code, 0) << outcome.err;
}

// Publishing again keeps crfile's other files listed (the engine's) and takes the next serial.
TEST(PublishSysfiles, CrfileKeepsWhatLiesThere)
{
    TempDir dir;
    const std::string content = dir / "content";
    // A file placed in crfile first, then signed, gives the folder a manifest at serial 1 before
    // sysfiles runs.
    WriteFile(content + "/file/wfile/common/crfile/pluginlib.dat", "plug-in library");
    ASSERT_EQ(Tool({"sign", "--key", kSigningKey, "--url-folder", "/wfile/common/crfile/",
                    content + "/file/wfile/common/crfile"}).code, 0);
    ASSERT_EQ(Sysfiles(content).code, 0);
    const std::string manifest = ReadFile(content + "/file/wfile/common/crfile/manifest.txt");
    // Publishing must raise the serial to 2 and list the planted file next to the new index.
    EXPECT_THAT(manifest, HasSubstr("\nserial 2\n"));
    EXPECT_THAT(manifest, HasSubstr(" pluginlib.dat\n"));
    EXPECT_THAT(manifest, HasSubstr(" 0501.0300.2052sysfix.idx\n"));
}

void CopySets(const std::string& to)
{
    // Each case edits its own recursive copy, never the shared fixture sets.
    fs::copy(kSets, to, fs::copy_options::recursive);
}

void Patch(const std::string& path, const std::string& find, const std::string& with)
{
    std::string text = ReadFile(path);
    // Only the first match is replaced. A failed ASSERT here returns from Patch alone, so the case
    // still runs on unchanged input and then fails its own exit-code check.
    const size_t at = text.find(find);
    ASSERT_NE(at, std::string::npos) << path;
    text.replace(at, find.size(), with);
    WriteFile(path, text);
}

TEST(PublishSysfiles, RefusesAndChangesNothing)
{
    const std::string xp = "/xp-chs-sp3-x64";
    const std::string sys = xp + "/default/gdr/system32";
    const struct {
        const char* name;
        // change mutates a fresh copy of the sets; expected must appear somewhere in the tool's
        // stderr.
        std::function<void(const std::string& in)> change;
        std::string expected;
    } cases[] = {
        {"not a PE", [&](const std::string& in) { WriteFile(in + sys + "/dsound.dll", "MZ but nothing more"); },
         sys + "/dsound.dll: not a PE image"},
        {"no version resource",
         [&](const std::string& in) {
             // the block's key no longer names a version resource
             Patch(in + sys + "/dsound.dll", std::string("V\0S\0_\0V", 7), std::string("X\0S\0_\0V", 7));
         },
         sys + "/dsound.dll: a version resource without a fixed file version"},
        {"other architecture",
         [&](const std::string& in) {
             // Puts the x86 build of dsound.dll under its x64 name, so only the architecture is
             // wrong.
             fs::copy_file(in + "/xp-chs-sp3-x86/default/gdr/system32/dsound.dll", in + sys + "/dsound.dll",
                           fs::copy_options::overwrite_existing);
         },
         sys + "/dsound.dll: built for x86; the set is x64"},
        {"unknown Windows version", [&](const std::string& in) { Patch(in + xp + "/set.txt", "5.1", "6.2"); },
         xp + "/set.txt: version 6.2 is none of"},
        {"unknown language", [&](const std::string& in) { Patch(in + xp + "/set.txt", "2052", "1041"); },
         xp + "/set.txt: language 1041 is none of"},
        {"service pack 4", [&](const std::string& in) { Patch(in + xp + "/set.txt", "sp=3", "sp=4"); },
         xp + "/set.txt: sp 4 is none of sp0-sp3"},
        {"arch", [&](const std::string& in) { Patch(in + xp + "/set.txt", "x64", "ia64"); },
         xp + "/set.txt: arch is x86 or x64"},
        {"key missing", [&](const std::string& in) { Patch(in + xp + "/set.txt", "browser=800\n", ""); },
         xp + "/set.txt: needs version="},
        {"key twice", [&](const std::string& in) { Patch(in + xp + "/set.txt", "sp=3\n", "sp=3\nsp=3\n"); },
         xp + "/set.txt line 3: sp given twice"},
        {"unknown key", [&](const std::string& in) { Patch(in + xp + "/set.txt", "sp=", "servicepack="); },
         xp + "/set.txt line 2: not one of"},
        {"update in upper case",
         [&](const std::string& in) { fs::rename(in + xp + "/kb2618444", in + xp + "/KB2618444"); },
         xp + "/KB2618444/gdr/system32/wininet.dll: update \"KB2618444\" is neither"},
        {"unknown branch",
         [&](const std::string& in) { fs::rename(in + xp + "/kb2618444/qfe", in + xp + "/kb2618444/beta"); },
         xp + "/kb2618444/beta/system32/wininet.dll: branch \"beta\" is none of"},
        {"outside update and branch",
         [&](const std::string& in) { fs::copy_file(in + sys + "/dsound.dll", in + xp + "/default/dsound.dll"); },
         xp + "/default/dsound.dll: not under <update>/<branch>/"},
        {"two MD5s for one entry and version",
         [&](const std::string& in) {
             // iertutil.dll has urlmon.dll's version; as URLMON.DLL it is a second urlmon.dll row
             fs::copy_file(in + sys + "/iertutil.dll", in + sys + "/URLMON.DLL");
         },
         "urlmon.dll.x64 has two MD5s for default.xp.chs.sp3.gdr>8.0.6001.18702"},
        {"one name in two folders",
         [&](const std::string& in) { fs::copy_file(in + sys + "/urlmon.dll", in + xp + "/default/gdr/urlmon.dll"); },
         "urlmon.dll lies in two folders of the set"},
        {"two sets with one key",
         [&](const std::string& in) { fs::copy(in + xp, in + "/another-xp", fs::copy_options::recursive); },
         "the same system key 0501.0300.2052.x64 as"},
        {"a link in a set",
         [&](const std::string& in) { fs::create_symlink("urlmon.dll", in + sys + "/mshtml.dll"); },
         sys + "/mshtml.dll: a symbolic link"},
        {"a file beside the sets", [&](const std::string& in) { WriteFile(in + "/notes.txt", "x"); },
         "/notes.txt: not a set folder"},
    };
    TempDir dir;
    const std::string content = dir / "content";
    // A good publish first, so each refusal is tested against existing content and not an empty
    // folder.
    ASSERT_EQ(Sysfiles(content).code, 0);
    const auto before = Snapshot(content);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the input folder name, so each case starts from its own
        // untouched copy.
        const std::string input = dir / c.name;
        CopySets(input);
        c.change(input);
        const Outcome outcome = Sysfiles(content, input);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_THAT(outcome.err, HasSubstr(c.expected));
        // Each refusal must leave the published tree exactly as the good run left it, so no case
        // may write before it fails.
        EXPECT_EQ(Snapshot(content), before);
    }
}

} // namespace
} // namespace tessaro::publish
