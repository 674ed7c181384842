// publish-content end to end, in process: folders on disk, the client's parser and mbedTLS check on what it
// writes, and openssl's command line as the second opinion on its keys and signatures.
#include "server/publish/commands.h"
#include "server/publish/key_export.h"
#include "server/publish/tests/tool_fixture.h"
#include "support/trust/folder_manifest.h"
#include "support/trust/sha256.h"
#include "support/trust/signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace tessaro::publish {
namespace {

using ::testing::HasSubstr;

// The URL folder given to sign and verify; the manifest records it on its folder line, and the
// client parser checks it against the one it expects.
const std::string kUrl = "/wfile/common/crfile/";

// Returns what the command writes to stdout (stderr only if the command redirects it), and stores
// pclose's wait status, where 0 means success.
std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int code = pclose(pipe);
    if (status != nullptr)
        *status = code;
    return output;
}

// Lower-case hex, two digits per byte, as the manifest writes SHA-256 digests.
std::string Hex(const RezIru::Sha256Digest& digest)
{
    std::string text;
    char two[3];
    for (uint8_t byte : digest) {
        snprintf(two, sizeof two, "%02x", byte);
        text += two;
    }
    return text;
}

// A folder as the engine folder will hold it, with a subfolder like the x64 DLLs'.
void FillFolder(const std::string& folder)
{
    // The three files cover an ordinary name, a 1000-byte one and an empty file in a subfolder,
    // which must appear with size 0 and a '/'-separated name.
    WriteFile(folder + "/pluginlib.dat", "plug-in library bytes");
    WriteFile(folder + "/0501.0300.2052sysfix.idx", std::string(1000, '\x01'));
    WriteFile(folder + "/x64/vplugeng.dll", "");
}

Outcome Sign(const std::string& folder, const std::string& key = kSigningKey)
{
    // The default key is the build's private key; tests pass another key to sign with something
    // else.
    return Tool({"sign", "--key", key, "--url-folder", kUrl, folder});
}

// FillFolder's folder below `dir`, signed with the build's key.
std::string SignedFolder(const TempDir& dir)
{
    const std::string folder = dir / "crfile";
    FillFolder(folder);
    const Outcome signedNow = Sign(folder);
    EXPECT_EQ(signedNow.code, 0) << signedNow.err;
    return folder;
}

// Each key goes in as its own --pub; the first counts as the current key and the second as the
// next one.
Outcome Verify(const std::string& folder, const std::vector<std::string>& pubs = {kSigningPub})
{
    std::vector<std::string> args = {"verify", "--url-folder", kUrl, folder};
    for (const std::string& pub : pubs) {
        args.push_back("--pub");
        args.push_back(pub);
    }
    return Tool(args);
}

RezIru::FolderManifest ParseManifestOf(const std::string& folder)
{
    const std::string text = ReadFile(folder + "/manifest.txt");
    RezIru::FolderManifest manifest;
    // Parsed the way the client does, with kUrl as the expected folder; a parse error fails the
    // test and prints the text.
    EXPECT_EQ(RezIru::ParseFolderManifest(text.data(), text.size(), kUrl, manifest), RezIru::FolderManifestError::kNone)
        << text;
    return manifest;
}

Modulus ModulusOf(const std::string& exportFile)
{
    Modulus modulus{};
    std::string error;
    // ParseKeyExport leaves the modulus untouched on failure, so a bad export returns all zeros
    // here.
    EXPECT_TRUE(ParseKeyExport(ReadFile(exportFile), modulus, error)) << error;
    return modulus;
}

TEST(PublishSign, WritesWhatTheClientParsesAndVerifies)
{
    TempDir dir;
    const std::string folder = dir / "crfile";
    FillFolder(folder);
    // Present in the folder but never served, so it must be left out of the manifest.
    WriteFile(folder + "/.forbidden", "pluginlib.dat\n"); // never served, so never listed

    const Outcome signed1 = Sign(folder);
    ASSERT_EQ(signed1.code, 0) << signed1.err;
    const std::string text = ReadFile(folder + "/manifest.txt");
    // Header, the folder line, serial 1 for a first signing, then one "file <sha256> <size>
    // <name>" line per file, sorted by name so the digit-leading name comes first and x64/ last.
    const std::string expected =
        "TESSARO-MANIFEST 1\nfolder /wfile/common/crfile/\nserial 1\n"
        "file " + Hex(RezIru::Sha256Of(std::string(1000, '\x01').data(), 1000)) + " 1000 0501.0300.2052sysfix.idx\n"
        "file " + Hex(RezIru::Sha256Of("plug-in library bytes", 21)) + " 21 pluginlib.dat\n"
        "file " + Hex(RezIru::Sha256Of("", 0)) + " 0 x64/vplugeng.dll\n";
    EXPECT_EQ(text, expected);

    // The client's mbedTLS check accepts libcrypto's signature with the build's key, and only with it.
    const std::string signature = ReadFile(folder + "/manifest.sig");
    ASSERT_EQ(signature.size(), 384u);
    const Modulus signing = ModulusOf(kSigningPub), another = ModulusOf(kAnotherPub);
    // The other key comes first and the build's key second, so a match must report slot 1.
    const RezIru::SignaturePublicKey keys[] = {{another.data(), another.size()}, {signing.data(), signing.size()}};
    // Set to 9 first so that the write of 1 is seen.
    size_t slot = 9;
    EXPECT_EQ(RezIru::VerifySignature(text.data(), text.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                                      signature.size(), keys, 2, slot),
              RezIru::SignatureError::kNone);
    EXPECT_EQ(slot, 1u);
    // With the count set to 1 only the other key is tried, and the signature must fail.
    EXPECT_EQ(RezIru::VerifySignature(text.data(), text.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                                      signature.size(), keys, 1, slot),
              RezIru::SignatureError::kNotVerified);

    const Outcome verified = Verify(folder);
    EXPECT_EQ(verified.code, 0) << verified.err;
    // "key current" means the first --pub verified.
    EXPECT_THAT(verified.out, HasSubstr("serial 1, 3 files, key current"));

    // The serial goes on from the one in place, or is given.
    ASSERT_EQ(Sign(folder).code, 0);
    EXPECT_EQ(ParseManifestOf(folder).serial, 2u);
    ASSERT_EQ(Tool({"sign", "--key", kSigningKey, "--url-folder", kUrl, folder, "--serial", "40"}).code, 0);
    EXPECT_EQ(ParseManifestOf(folder).serial, 40u);
    ASSERT_EQ(Sign(folder).code, 0);
    EXPECT_EQ(ParseManifestOf(folder).serial, 41u);
    EXPECT_EQ(Verify(folder).code, 0);
}

TEST(PublishSign, OpensslVerifiesTheSignature)
{
    TempDir dir;
    const std::string folder = dir / "crfile";
    FillFolder(folder);
    ASSERT_EQ(Sign(folder).code, 0);
    int status = -1;
    // openssl pkey -pubout derives the PEM public key that openssl dgst needs.
    Shell(std::string(TESSARO_OPENSSL) + " pkey -in " + kSigningKey + " -pubout -out " + (dir / "pub.pem"), &status);
    ASSERT_EQ(status, 0);
    // dgst -sha256 -verify checks an RSA signature over the SHA-256 of manifest.txt; stderr is
    // merged so the exact output can be compared.
    const std::string command = std::string(TESSARO_OPENSSL) + " dgst -sha256 -verify " + (dir / "pub.pem") +
                                " -signature " + folder + "/manifest.sig " + folder + "/manifest.txt 2>&1";
    EXPECT_EQ(Shell(command, &status), "Verified OK\n");
    EXPECT_EQ(status, 0);
    // Any appended line changes the digest, so openssl must refuse.
    WriteFile(folder + "/manifest.txt", ReadFile(folder + "/manifest.txt") + "file x\n");
    Shell(command, &status);
    EXPECT_NE(status, 0);
}

// Flips `mask` in the byte at `offset` (from the end when negative).
void FlipBit(const std::string& path, long offset, char mask)
{
    std::string bytes = ReadFile(path);
    // -2 is the byte before the final newline; as the first case notes, toggling it leaves the
    // manifest valid.
    bytes[offset < 0 ? bytes.size() + offset : offset] ^= mask;
    WriteFile(path, bytes);
}

TEST(PublishVerify, RefusesEveryChangeAfterSigning)
{
    const struct {
        const char* name;
        std::function<void(const std::string& folder)> change;
        std::vector<std::string> pubs;
        const char* expected;
    } cases[] = {
        {"flipped manifest byte",
         // the last name's last character: still a valid manifest
         [](const std::string& f) { FlipBit(f + "/manifest.txt", -2, 1); }, {kSigningPub},
         "manifest.sig: no given key verifies it"},
        {"flipped signature byte", [](const std::string& f) { FlipBit(f + "/manifest.sig", 100, 0x40); },
         {kSigningPub}, "manifest.sig: no given key verifies it"},
        {"flipped file byte", [](const std::string& f) { FlipBit(f + "/0501.0300.2052sysfix.idx", 500, 1); },
         {kSigningPub}, "0501.0300.2052sysfix.idx: its SHA-256 differs"},
        {"added file", [](const std::string& f) { WriteFile(f + "/x64/extra.dll", "x"); }, {kSigningPub},
         "x64/extra.dll: not listed in the manifest"},
        {"removed file", [](const std::string& f) { fs::remove(f + "/pluginlib.dat"); }, {kSigningPub},
         "pluginlib.dat: listed, but cannot read"},
        {"size change",
         [](const std::string& f) { WriteFile(f + "/pluginlib.dat", "plug-in library bytes!"); }, {kSigningPub},
         "pluginlib.dat: 22 bytes; the manifest says 21"},
        {"another key", [](const std::string&) {}, {kAnotherPub}, "manifest.sig: no given key verifies it"},
        {"file replaced by a link",
         [](const std::string& f) {
             // The link leads to the same bytes, yet verify refuses links whatever they point to.
             fs::rename(f + "/pluginlib.dat", f + "/real.dat");
             fs::create_symlink("real.dat", f + "/pluginlib.dat");
         },
         {kSigningPub}, "pluginlib.dat: a symbolic link"},
        {"no signature", [](const std::string& f) { fs::remove(f + "/manifest.sig"); }, {kSigningPub},
         "manifest.sig: cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case starts from a fresh signed folder that verifies, so the refusal can only come
        // from the change.
        const std::string folder = SignedFolder(dir);
        ASSERT_EQ(Verify(folder).code, 0);
        c.change(folder);
        const Outcome outcome = Verify(folder, c.pubs);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_THAT(outcome.err, HasSubstr(c.expected));
    }
}

TEST(PublishVerify, TrustsTheNextKeyBesideTheCurrent)
{
    TempDir dir;
    const std::string folder = dir / "crfile";
    FillFolder(folder);
    // Signed with the other key, which verify only accepts when it is given as the second --pub.
    ASSERT_EQ(Sign(folder, kAnotherKey).code, 0);
    const Outcome both = Verify(folder, {kSigningPub, kAnotherPub});
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_THAT(both.out, HasSubstr("key next"));
    EXPECT_EQ(Verify(folder, {kSigningPub}).code, 1);
    EXPECT_EQ(Verify(folder, {kSigningPub, kAnotherPub, kAnotherPub}).code, 2); // never more than two
    // The manifest records /wfile/common/crfile/, so verifying under another URL folder is
    // refused.
    EXPECT_EQ(Tool({"verify", "--pub", kSigningPub, "--url-folder", "/wfile/common/", folder}).code, 1);
}

TEST(PublishSign, RefusesAndChangesNothing)
{
    const struct {
        const char* name;
        std::function<void(const std::string& folder)> setup;
        std::string key;
        std::string url;
        const char* expected;
    } cases[] = {
        {"space in a name", [](const std::string& f) { WriteFile(f + "/new file.txt", "x"); }, kSigningKey, kUrl,
         "new file.txt: a name a manifest cannot hold (bad name character)"},
        {"non-ASCII name", [](const std::string& f) { WriteFile(f + "/x64/\xe6\x96\x87.dll", "x"); }, kSigningKey,
         kUrl, "a name a manifest cannot hold"},
        {"name too long", [](const std::string& f) { WriteFile(f + "/" + std::string(201, 'a'), "x"); },
         kSigningKey, kUrl, "(name too long)"},
        {"symbolic link to a file",
         [](const std::string& f) { fs::create_symlink("pluginlib.dat", f + "/link.dat"); }, kSigningKey, kUrl,
         "link.dat: a symbolic link"},
        {"symbolic link to a folder", [](const std::string& f) { fs::create_directory_symlink("x64", f + "/x86"); },
         kSigningKey, kUrl, "x86: a symbolic link"},
        {"a pipe", [](const std::string& f) { mkfifo((f + "/pipe").c_str(), 0600); }, kSigningKey, kUrl,
         "pipe: not a regular file"},
        {"names equal ignoring case", [](const std::string& f) { WriteFile(f + "/PluginLib.dat", "y"); },
         kSigningKey, kUrl, "the same name as"},
        {"public key", [](const std::string&) {}, "", kUrl, "needs the private key"},
        {"no key file", [](const std::string&) {}, "/nonexistent/key.pem", kUrl, "cannot read /nonexistent"},
        {"URL folder without trailing slash", [](const std::string&) {}, kSigningKey, "/wfile/common/crfile",
         "is not of the form"},
        {"URL folder with ..", [](const std::string&) {}, kSigningKey, "/wfile/../crfile/", "is not of the form"},
        {"unreadable previous serial",
         [](const std::string& f) { WriteFile(f + "/manifest.txt", "TESSARO-MANIFEST 1\nfolder /x/\nserial -1\n"); },
         kSigningKey, kUrl, "its serial cannot be read; give --serial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = SignedFolder(dir);
        c.setup(folder);
        std::string key = c.key;
        // An empty key in the table means a PEM public key is made with openssl for this run.
        if (key.empty()) {
            key = dir / "pub.pem";
            Shell(std::string(TESSARO_OPENSSL) + " pkey -in " + kSigningKey + " -pubout -out " + key);
        }
        // The snapshot covers the whole temporary folder, the key included, so a partial write
        // anywhere would show.
        const auto before = Snapshot(dir.path());
        const Outcome outcome = Tool({"sign", "--key", key, "--url-folder", c.url, folder});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_THAT(outcome.err, HasSubstr(c.expected));
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

// A folder where only some files are signed: lists, beside content that has signed lists of its own.
void FillCommonFolder(const std::string& folder)
{
    WriteFile(folder + "/cfversion.xml", "versions");
    WriteFile(folder + "/v1/cf.xml", "list one");
    // A name shaped like a clean copy's, which a manifest could hold but which is not named here.
    WriteFile(folder + "/0123456789abcdef0123456789abcdef", "a clean copy");
    WriteFile(folder + "/new file.txt", "a name no manifest can hold");
    // Another folder's manifest below this one; signing named files must not touch or list it.
    WriteFile(folder + "/crfile/manifest.txt", "another folder's manifest");
}

Outcome SignFiles(const std::string& folder, const std::string& files)
{
    return Tool({"sign", "--key", kSigningKey, "--url-folder", "/wfile/common/", folder, "--files", files});
}

Outcome VerifyFiles(const std::string& folder, const std::string& files)
{
    return Tool({"verify", "--pub", kSigningPub, "--url-folder", "/wfile/common/", folder, "--files", files});
}

TEST(PublishSign, NamedFilesOnly)
{
    TempDir dir;
    const std::string folder = dir / "common";
    FillCommonFolder(folder);
    // The names are given out of order; the manifest sorts them.
    const Outcome signedNow = SignFiles(folder, "v1/cf.xml,cfversion.xml");
    ASSERT_EQ(signedNow.code, 0) << signedNow.err;
    const std::string text = ReadFile(folder + "/manifest.txt");
    EXPECT_EQ(text, "TESSARO-MANIFEST 1\nfolder /wfile/common/\nserial 1\n"
                    "file " + Hex(RezIru::Sha256Of("versions", 8)) + " 8 cfversion.xml\n"
                    "file " + Hex(RezIru::Sha256Of("list one", 8)) + " 8 v1/cf.xml\n");
    const Outcome verified = VerifyFiles(folder, "cfversion.xml,v1/cf.xml");
    EXPECT_EQ(verified.code, 0) << verified.err;
    // The whole folder does not verify: it holds files the manifest leaves out.
    EXPECT_EQ(Tool({"verify", "--pub", kSigningPub, "--url-folder", "/wfile/common/", folder}).code, 1);
    const Outcome fewer = VerifyFiles(folder, "cfversion.xml");
    EXPECT_EQ(fewer.code, 1);
    // Every name the manifest lists must be among those named for verify, and the other way round.
    EXPECT_THAT(fewer.err, HasSubstr("v1/cf.xml: listed in the manifest, but not named"));
    const Outcome more = VerifyFiles(folder, "cfversion.xml,v1/cf.xml,0123456789abcdef0123456789abcdef");
    EXPECT_EQ(more.code, 1);
    EXPECT_THAT(more.err, HasSubstr("0123456789abcdef0123456789abcdef: not listed in the manifest"));
    WriteFile(folder + "/v1/cf.xml", "list one, changed");
    // "list one, changed" is 17 bytes against the 8 the manifest records.
    EXPECT_THAT(VerifyFiles(folder, "cfversion.xml,v1/cf.xml").err, HasSubstr("v1/cf.xml: 17 bytes"));
    // Signing again takes the next serial.
    ASSERT_EQ(SignFiles(folder, "cfversion.xml,v1/cf.xml").code, 0);
    EXPECT_EQ(VerifyFiles(folder, "cfversion.xml,v1/cf.xml").code, 0);
    EXPECT_THAT(ReadFile(folder + "/manifest.txt"), HasSubstr("\nserial 2\n"));
}

TEST(PublishSign, NamedFilesRefusals)
{
    const struct {
        const char* name;
        std::string files;
        std::function<void(const std::string& folder)> setup;
        const char* expected;
    } cases[] = {
        {"missing file", "cfversion.xml,v2/cf.xml", nullptr, "v2/cf.xml: no such file"},
        {"a folder", "v1", nullptr, "v1: not a regular file"},
        {"a file as folder", "cfversion.xml/x", nullptr, "cfversion.xml/x: cfversion.xml is not a folder"},
        {"bad character", "new file.txt", nullptr, "a name a manifest cannot hold (bad name character)"},
        {"backslash", "v1\\cf.xml", nullptr, "(bad name character)"},
        {"dot-dot", "../common/cfversion.xml", nullptr, "(dot name component)"},
        {"leading slash", "/cfversion.xml", nullptr, "(empty name component)"},
        {"empty name", "cfversion.xml,", nullptr, "a name a manifest cannot hold (empty name)"},
        {"hidden", ".forbidden", [](const std::string& f) { WriteFile(f + "/.forbidden", "x\n"); },
         ".forbidden: never served"},
        {"the manifest itself", "manifest.txt", nullptr, "manifest.txt: never served"},
        {"named twice", "cfversion.xml,cfversion.xml", nullptr, "cfversion.xml: named twice"},
        {"equal ignoring case", "cfversion.xml,CFVERSION.XML",
         [](const std::string& f) { WriteFile(f + "/CFVERSION.XML", "x"); }, "the same name as"},
        {"link to a file", "link.xml", [](const std::string& f) { fs::create_symlink("cfversion.xml", f + "/link.xml"); },
         "link.xml: a symbolic link"},
        {"link on the way", "v2/cf.xml", [](const std::string& f) { fs::create_directory_symlink("v1", f + "/v2"); },
         "v2/cf.xml: a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir / "common";
        FillCommonFolder(folder);
        // An earlier manifest is in place, so every refusal must also leave it and its signature
        // alone.
        ASSERT_EQ(SignFiles(folder, "cfversion.xml").code, 0);
        if (c.setup)
            c.setup(folder);
        const auto before = Snapshot(dir.path());
        const Outcome outcome = SignFiles(folder, c.files);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_THAT(outcome.err, HasSubstr(c.expected));
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

TEST(PublishSign, RefusesMoreFilesThanAManifestLists)
{
    TempDir dir;
    const std::string folder = dir / "crfile";
    // The limit's worth of empty files spread over subfolders named i / 1000, so no single folder
    // holds more than 1000 of them.
    for (size_t i = 0; i < RezIru::kFolderManifestMaxEntries; ++i)
        WriteFile(folder + "/" + std::to_string(i / 1000) + "/" + std::to_string(i), "");
    const Outcome full = Sign(folder);
    ASSERT_EQ(full.code, 0) << full.err; // exactly the limit
    EXPECT_EQ(ParseManifestOf(folder).entries.size(), RezIru::kFolderManifestMaxEntries);
    WriteFile(folder + "/one-more", "");
    const auto before = Snapshot(dir.path());
    const Outcome over = Sign(folder);
    EXPECT_EQ(over.code, 1);
    // One file past the limit: 4096 + 1.
    EXPECT_THAT(over.err, HasSubstr("4097 files; a manifest lists at most 4096"));
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(PublishKeys, ExportEqualsOpensslModulusFromPrivateAndPublicKey)
{
    TempDir dir;
    int status = -1;
    // openssl rsa -modulus prints "Modulus=" and then the modulus in upper-case hex.
    std::string modulus = Shell(std::string(TESSARO_OPENSSL) + " rsa -in " + kSigningKey + " -modulus -noout", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(modulus.compare(0, 8, "Modulus="), 0);
    // 768 hex digits is 3072 bits; taking that many also drops the trailing newline.
    modulus = modulus.substr(8, 768);
    // Lower case, since the export writes lower-case hex.
    for (char& c : modulus)
        c = static_cast<char>(tolower(c));

    ASSERT_EQ(Tool({"export-key", kSigningKey, dir / "signing.txt"}).code, 0);
    const std::string exported = ReadFile(dir / "signing.txt");
    EXPECT_THAT(exported, HasSubstr("\nmodulus " + modulus + "\n"));
    // 777 is "modulus " (8) + 768 digits + the newline (1).
    EXPECT_EQ(exported.substr(exported.size() - 777), "modulus " + modulus + "\n"); // the last line
    EXPECT_EQ(ModulusOf(dir / "signing.txt"), ModulusOf(kSigningPub)); // the build's own export agrees

    // A public key must give the same export as the private key it came from.
    Shell(std::string(TESSARO_OPENSSL) + " pkey -in " + kSigningKey + " -pubout -out " + (dir / "pub.pem"));
    ASSERT_EQ(Tool({"export-key", dir / "pub.pem", dir / "from-public.txt"}).code, 0);
    EXPECT_EQ(ModulusOf(dir / "from-public.txt"), ModulusOf(kSigningPub));
}

TEST(PublishKeys, RefusesKeysTheClientCannotUse)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string opensslArgs;
        const char* expected;
    } cases[] = {
        {"2048 bits", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048", "2048 bits; only 3072"},
        {"exponent 3", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -pkeyopt rsa_keygen_pubexp:3",
         "exponent is not 65537"},
        {"EC key", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256", "not an RSA key"},
        {"encrypted key",
         "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -aes-128-cbc -pass pass:secret",
         "no unencrypted PEM RSA key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = dir / (std::string(c.name) + ".pem");
        // The path is quoted because the case names contain spaces; openssl's messages are
        // discarded.
        Shell(std::string(TESSARO_OPENSSL) + " " + c.opensslArgs + " -out '" + key + "' 2>/dev/null");
        ASSERT_TRUE(fs::exists(key));
        const Outcome outcome = Tool({"export-key", key, dir / "out.txt"});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_THAT(outcome.err, HasSubstr(c.expected));
        // A refusal writes no output file at all.
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
    }
}

TEST(PublishKeys, KeygenMakesAPrivateKeyAndNeverOverwrites)
{
    TempDir dir;
    const std::string key = dir / "release.key.pem";
    const Outcome made = Tool({"keygen", key});
    ASSERT_EQ(made.code, 0) << made.err;
    struct stat st{};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    // Only the owner may read or write the new private key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int status = -1;
    const std::string text = Shell(std::string(TESSARO_OPENSSL) + " pkey -in " + key + " -noout -text", &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(text, HasSubstr("Private-Key: (3072 bit, 2 primes)"));
    EXPECT_THAT(text, HasSubstr("publicExponent: 65537"));

    // A folder signed with it verifies with its export.
    FillFolder(dir / "crfile");
    ASSERT_EQ(Sign(dir / "crfile", key).code, 0);
    ASSERT_EQ(Tool({"export-key", key, dir / "release.pub.txt"}).code, 0);
    EXPECT_EQ(Verify(dir / "crfile", {dir / "release.pub.txt"}).code, 0);

    const std::string before = ReadFile(key);
    const Outcome again = Tool({"keygen", key});
    EXPECT_EQ(again.code, 1);
    EXPECT_THAT(again.err, HasSubstr("exists; keygen never overwrites"));
    // The refused second keygen leaves the first key's bytes as they were.
    EXPECT_EQ(ReadFile(key), before);
}

TEST(PublishKeys, ExportFormParser)
{
    // The first digit a (1010) sets the top bit, and the last digit b makes the modulus odd.
    const std::string good = std::string(767, 'a') + "b"; // odd, top bit set
    std::string odd = good;
    odd.back() = '0';
    const struct {
        const char* name;
        std::string text;
        const char* expected; // nullptr: accepted
    } cases[] = {
        {"comments then modulus", "# one\n#two\nmodulus " + good + "\n", nullptr},
        {"no final newline", "modulus " + good, nullptr},
        {"upper-case hex", "modulus " + std::string(768, 'A') + "\n", "no lower-case hex digit"},
        {"767 digits", "modulus " + good.substr(1) + "\n", "767 hex digits"},
        {"2048-bit modulus", "modulus " + std::string(512, 'a') + "\n", "512 hex digits"},
        {"top bit clear", "modulus 7" + good.substr(1) + "\n", "top bit clear or even"},
        {"even modulus", "modulus " + odd + "\n", "top bit clear or even"},
        {"carriage return", "# c\r\nmodulus " + good + "\n", "line 1: carriage return"},
        {"comment after modulus", "modulus " + good + "\n# late\n", "line 2: nothing may follow"},
        {"two moduli", "modulus " + good + "\nmodulus " + good + "\n", "nothing may follow"},
        {"blank line", "\nmodulus " + good + "\n", "line 1: neither"},
        {"no modulus", "# only a comment\n", "no modulus line"},
        {"empty", "", "no modulus line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Modulus modulus{};
        // Filled with a marker value so that a write on failure would show.
        modulus.fill(0x5a);
        std::string error;
        const bool ok = ParseKeyExport(c.text, modulus, error);
        EXPECT_EQ(ok, c.expected == nullptr) << error;
        if (c.expected != nullptr) {
            EXPECT_THAT(error, HasSubstr(c.expected));
            EXPECT_EQ(modulus[0], 0x5a); // untouched on failure
        } else {
            // The first two digits of good are "aa", so the first modulus byte is 0xaa.
            EXPECT_EQ(modulus[0], 0xaa);
        }
    }
}

// A PE header for `machine` followed by `tail`: all the tool reads of a Windows build's file.
std::string FakePe(uint16_t machine, const std::string& tail)
{
    // A 0x40-byte DOS header with "MZ" and e_lfanew at 0x3c pointing to 0x40, so the PE signature
    // follows at once and then the two-byte little-endian machine.
    std::string bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3c] = 0x40;
    bytes += std::string("PE\0\0", 4);
    bytes += static_cast<char>(machine & 0xff);
    bytes += static_cast<char>(machine >> 8);
    return bytes + tail;
}

void FakeBuild(const std::string& tree, uint16_t machine, const std::string& tag)
{
    // The tag makes each file's bytes differ between builds, so the copies can be traced back to
    // their source.
    WriteFile(tree + "/bin/engine/vplugeng.dll", FakePe(machine, "engine " + tag));
    WriteFile(tree + "/bin/engine/vplugext.dll", FakePe(machine, "companion " + tag));
    WriteFile(tree + "/bin/Tessaro.exe", FakePe(machine, "program " + tag));
}

TEST(PublishEngine, BothBuildsAndTheLibraryInOneSignedFolder)
{
    TempDir dir;
    FakeBuild(dir / "x86", 0x014c, "x86");
    FakeBuild(dir / "x64", 0x8664, "x64");
    WriteFile(dir / "pluginlib.dat", "library");
    const std::string content = dir / "content";
    const std::string crfile = content + "/file/wfile/common/crfile";
    // A file already in crfile stays and is listed; the older engine below is replaced by the x86
    // build's.
    WriteFile(crfile + "/0600.0200.0000.idx", "index"); // already there: listed too
    WriteFile(crfile + "/vplugeng.dll", "an older engine");

    const std::vector<std::string> engine = {"engine",  "--key",  kSigningKey,   "--content", content,
                                             "--x86",   dir / "x86", "--x64", dir / "x64", "--pluginlib",
                                             dir / "pluginlib.dat"};
    const Outcome outcome = Tool(engine);
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(ReadFile(crfile + "/vplugeng.dll"), ReadFile(dir / "x86/bin/engine/vplugeng.dll"));
    EXPECT_EQ(ReadFile(crfile + "/vplugext.dll"), ReadFile(dir / "x86/bin/engine/vplugext.dll"));
    EXPECT_EQ(ReadFile(crfile + "/x64/vplugeng.dll"), ReadFile(dir / "x64/bin/engine/vplugeng.dll"));
    EXPECT_EQ(ReadFile(crfile + "/x64/vplugext.dll"), ReadFile(dir / "x64/bin/engine/vplugext.dll"));
    EXPECT_EQ(ReadFile(crfile + "/pluginlib.dat"), "library");
    std::vector<std::string> names;
    for (const auto& entry : ParseManifestOf(crfile).entries)
        names.push_back(entry.name);
    // The x86 build goes to the top of crfile and the x64 build to x64/, with names sorted as in
    // every manifest.
    EXPECT_THAT(names, ::testing::ElementsAre("0600.0200.0000.idx", "pluginlib.dat", "vplugeng.dll", "vplugext.dll",
                                              "x64/vplugeng.dll", "x64/vplugext.dll"));
    EXPECT_EQ(Verify(crfile).code, 0);
    EXPECT_EQ(ParseManifestOf(crfile).serial, 1u);
    ASSERT_EQ(Tool(engine).code, 0); // publishing again: the next serial
    EXPECT_EQ(ParseManifestOf(crfile).serial, 2u);

    // A DLL of the wrong build is refused before anything is touched.
    FakeBuild(dir / "x86", 0x8664, "wrong");
    const auto before = Snapshot(content);
    const Outcome wrong = Tool(engine);
    EXPECT_EQ(wrong.code, 1);
    EXPECT_THAT(wrong.err, HasSubstr("vplugeng.dll: built for x86-64, not i686 (x86)"));
    EXPECT_EQ(Snapshot(content), before);
}

TEST(PublishEngine, OneBuildAloneAndMissingFiles)
{
    TempDir dir;
    FakeBuild(dir / "x64", 0x8664, "x64");
    WriteFile(dir / "pluginlib.dat", "library");
    const std::string content = dir / "content";
    const Outcome x64Only = Tool({"engine", "--key", kSigningKey, "--content", content, "--x64", dir / "x64",
                                 "--pluginlib", dir / "pluginlib.dat"});
    ASSERT_EQ(x64Only.code, 0) << x64Only.err;
    // The library and the two x64 DLLs, with nothing at the top for x86.
    EXPECT_EQ(ParseManifestOf(content + "/file/wfile/common/crfile").entries.size(), 3u);

    const auto before = Snapshot(content);
    const Outcome noTree = Tool({"engine", "--key", kSigningKey, "--content", content, "--x86", dir / "x86",
                                "--pluginlib", dir / "pluginlib.dat"});
    EXPECT_EQ(noTree.code, 1);
    // The error names the first file missing from the x86 tree.
    EXPECT_THAT(noTree.err, HasSubstr(dir / "x86/bin/engine/vplugeng.dll"));
    const Outcome noLibrary = Tool({"engine", "--key", kSigningKey, "--content", content, "--x64", dir / "x64",
                                   "--pluginlib", dir / "none.dat"});
    EXPECT_EQ(noLibrary.code, 1);
    EXPECT_THAT(noLibrary.err, HasSubstr("none.dat"));
    EXPECT_EQ(Snapshot(content), before);
    // Neither --x86 nor --x64 is given, which is a usage error.
    EXPECT_EQ(Tool({"engine", "--key", kSigningKey, "--content", content, "--pluginlib", dir / "pluginlib.dat"}).code,
              2);
}

TEST(PublishEngine, ARefusalAfterCopyingLeavesNoStageOrFolder)
{
    TempDir dir;
    FakeBuild(dir / "x64", 0x8664, "x64");
    WriteFile(dir / "pluginlib.dat", "library");
    const std::string content = dir / "content";
    // Only the finished manifest shows the clash with the copy's name, after the DLLs were staged.
    WriteFile(content + "/file/wfile/common/crfile/PluginLib.DAT", "old library");
    const auto before = Snapshot(content);
    const Outcome clash = Tool({"engine", "--key", kSigningKey, "--content", content, "--x64", dir / "x64",
                                "--pluginlib", dir / "pluginlib.dat"});
    EXPECT_EQ(clash.code, 1);
    EXPECT_THAT(clash.err, HasSubstr("duplicate name"));
    EXPECT_EQ(Snapshot(content), before); // no x64/ folder, no ".publish-" stage left
}

TEST(PublishRelease, EachBuildToItsOwnPath)
{
    TempDir dir;
    FakeBuild(dir / "x86", 0x014c, "x86");
    FakeBuild(dir / "x64", 0x8664, "x64");
    const std::string content = dir / "content";
    // The x86 build goes to download/killer and the x64 build to its x64 subfolder.
    ASSERT_EQ(Tool({"release", "--content", content, "--arch", "x86", dir / "x86/bin/Tessaro.exe"}).code, 0);
    ASSERT_EQ(Tool({"release", "--content", content, "--arch", "x64", dir / "x64/bin/Tessaro.exe"}).code, 0);
    EXPECT_EQ(ReadFile(content + "/download/killer/Tessaro.exe"), ReadFile(dir / "x86/bin/Tessaro.exe"));
    EXPECT_EQ(ReadFile(content + "/download/killer/x64/Tessaro.exe"), ReadFile(dir / "x64/bin/Tessaro.exe"));

    const auto before = Snapshot(content);
    // The machine field decides: an x64 image given as x86 is refused.
    const Outcome swapped = Tool({"release", "--content", content, "--arch", "x86", dir / "x64/bin/Tessaro.exe"});
    EXPECT_EQ(swapped.code, 1);
    EXPECT_THAT(swapped.err, HasSubstr("built for x86-64, not i686 (x86)"));
    // Starts with MZ but is too short to hold a PE header.
    WriteFile(dir / "text.exe", "MZ but nothing more");
    EXPECT_EQ(Tool({"release", "--content", content, "--arch", "x64", dir / "text.exe"}).code, 1);
    // An architecture other than x86 or x64 is a usage error.
    EXPECT_EQ(Tool({"release", "--content", content, "--arch", "arm", dir / "x64/bin/Tessaro.exe"}).code, 2);
    EXPECT_EQ(Snapshot(content), before);
}

} // namespace
} // namespace tessaro::publish
