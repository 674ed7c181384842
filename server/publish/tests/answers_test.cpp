// Detached signatures of JSON answers: written over the exact bytes, checked by the client's mbedTLS code, and
// every change after signing refused by verify.
#include "server/publish/key_export.h"
#include "server/publish/tests/tool_fixture.h"
#include "support/trust/signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tessaro::publish {
namespace {

using ::testing::HasSubstr;

// Two answers (one with bytes a text editor would change: a BOM-less UTF-8 name and no final newline) and a
// file that is no answer.
void FillAnswers(const std::string& folder)
{
    WriteFile(folder + "/wininet.dll.json", "[\"wininet.dll\",\"default.xp.chs.sp3.gdr>6.0.2900.5512>0123\"]");
    WriteFile(folder + "/\xe6\x96\x87.dll.x64.json", "[\"\xe6\x96\x87.dll.x64\"]\r\n");
    // The name does not end in .json, so sign skips it: the count of signed answers stays at 2 and
    // no readme.txt.sig is written.
    WriteFile(folder + "/readme.txt", "not an answer");
}

// Verification uses the build's public export unless a case passes another one; the returned
// Outcome carries the exit code, stdout and stderr.
Outcome VerifyAnswers(const std::string& folder, const std::string& pub = kSigningPub)
{
    return Tool({"verify", "--pub", pub, folder});
}

TEST(PublishAnswers, EachAnswerGetsASignatureTheClientVerifies)
{
    TempDir dir;
    const std::string folder = dir / "sys3_info";
    FillAnswers(folder);
    // Answers each get their own .sig file beside them and no folder manifest, which the absence
    // of manifest.txt pins.
    const Outcome signedNow = Tool({"sign", "--key", kSigningKey, folder});
    ASSERT_EQ(signedNow.code, 0) << signedNow.err;
    EXPECT_THAT(signedNow.out, HasSubstr("signed 2 answers"));
    EXPECT_FALSE(fs::exists(folder + "/readme.txt.sig"));
    EXPECT_FALSE(fs::exists(folder + "/manifest.txt"));

    Modulus signing{};
    std::string error;
    // The client reads the same text export, so the modulus parsed here is the key the client
    // would hold.
    ASSERT_TRUE(ParseKeyExport(ReadFile(kSigningPub), signing, error)) << error;
    const RezIru::SignaturePublicKey key{signing.data(), signing.size()};
    for (const char* name : {"wininet.dll.json", "\xe6\x96\x87.dll.x64.json"}) {
        SCOPED_TRACE(name);
        const std::string body = ReadFile(folder + "/" + name);
        const std::string signature = ReadFile(folder + "/" + name + ".sig");
        // 384 bytes is 3072 bits, the RSA size the key tests require, so each signature is exactly
        // one modulus long.
        ASSERT_EQ(signature.size(), 384u);
        // slot is VerifySignature's out parameter for the index of the key that verified; with a
        // single key given it is not checked here.
        size_t slot = 9;
        EXPECT_EQ(RezIru::VerifySignature(body.data(), body.size(),
                                          reinterpret_cast<const uint8_t*>(signature.data()), signature.size(), &key,
                                          1, slot),
                  RezIru::SignatureError::kNone);
    }
    // The tool's own verify must agree with the client's check over the same two answers.
    const Outcome verified = VerifyAnswers(folder);
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_THAT(verified.out, HasSubstr("2 answers verified"));

    // PKCS#1 v1.5 is deterministic: signing again gives the same bytes.
    const auto before = Snapshot(folder);
    ASSERT_EQ(Tool({"sign", "--key", kSigningKey, folder}).code, 0);
    // Snapshot covers every file's bytes, so the .sig files written the second time must equal the
    // first ones byte for byte.
    EXPECT_EQ(Snapshot(folder), before);
}

TEST(PublishAnswers, VerifyRefusesEveryChangeAfterSigning)
{
    // Toggling the lowest bit keeps the file's length, so only the signature check can notice the
    // change.
    const auto flip = [](const std::string& path, size_t offset) {
        std::string bytes = ReadFile(path);
        bytes[offset] ^= 1;
        WriteFile(path, bytes);
    };
    const struct {
        const char* name;
        std::function<void(const std::string& folder)> change;
        std::string pub;
        const char* expected;
    } cases[] = {
        {"flipped answer byte", [&](const std::string& f) { flip(f + "/wininet.dll.json", 3); }, kSigningPub,
         "wininet.dll.json.sig: no given key verifies it over wininet.dll.json"},
        {"flipped signature byte", [&](const std::string& f) { flip(f + "/wininet.dll.json.sig", 200); },
         kSigningPub, "wininet.dll.json.sig: no given key verifies it"},
        {"answer added unsigned", [](const std::string& f) { WriteFile(f + "/new.dll.json", "[]"); }, kSigningPub,
         "new.dll.json.sig: cannot read"},
        {"signature of another answer",
         [](const std::string& f) {
             // This signature is valid and made with the right key, but over other bytes, so it
             // must not verify this answer.
             fs::copy_file(f + "/wininet.dll.json.sig", f + "/\xe6\x96\x87.dll.x64.json.sig",
                           fs::copy_options::overwrite_existing);
         },
         kSigningPub, "\xe6\x96\x87.dll.x64.json.sig: no given key verifies it"},
        {"answer removed, signature left", [](const std::string& f) { fs::remove(f + "/wininet.dll.json"); },
         kSigningPub, "wininet.dll.json.sig: a signature without its answer"},
        {"signature cut short",
         [](const std::string& f) {
             // 383 bytes is one short of a 3072-bit signature; only the file-name prefix of the
             // error is pinned for this case.
             WriteFile(f + "/wininet.dll.json.sig", ReadFile(f + "/wininet.dll.json.sig").substr(0, 383));
         },
         kSigningPub, "wininet.dll.json.sig: "},
        {"another key", [](const std::string&) {}, kAnotherPub, "no given key verifies it"},
    };
    // Each case gets a fresh folder that is signed and verified before the change, so a refusal
    // can only come from that change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir / "sys3_info";
        FillAnswers(folder);
        ASSERT_EQ(Tool({"sign", "--key", kSigningKey, folder}).code, 0);
        ASSERT_EQ(VerifyAnswers(folder).code, 0);
        c.change(folder);
        const Outcome outcome = VerifyAnswers(folder, c.pub);
        // Exit code 1 is a refusal; code 2 is used for wrong usage, as the last test shows.
        EXPECT_EQ(outcome.code, 1);
        EXPECT_THAT(outcome.err, HasSubstr(c.expected));
    }
}

TEST(PublishAnswers, RefusalsChangeNothing)
{
    TempDir dir;
    const std::string folder = dir / "sys3_info";
    FillAnswers(folder);
    // A symbolic link whose name looks like an answer; sign checks every entry before writing, so
    // no .sig appears even for the real answers.
    fs::create_symlink("wininet.dll.json", folder + "/link.dll.json");
    const auto before = Snapshot(folder);
    const Outcome linked = Tool({"sign", "--key", kSigningKey, folder});
    EXPECT_EQ(linked.code, 1);
    EXPECT_THAT(linked.err, HasSubstr("link.dll.json: not a regular file"));
    EXPECT_EQ(Snapshot(folder), before);

    fs::remove(folder + "/link.dll.json");
    const auto unlinked = Snapshot(folder);
    // A public key cannot sign; --serial and --files only mean something for a manifest.
    EXPECT_EQ(Tool({"sign", "--key", kSigningPub, folder}).code, 1);
    // --serial only has meaning for manifests, so answers mode exits with 2, a usage error, rather
    // than 1.
    EXPECT_EQ(Tool({"sign", "--key", kSigningKey, "--serial", "3", folder}).code, 2);
    EXPECT_EQ(Tool({"verify", "--pub", kSigningPub, "--files", "a.json", folder}).code, 2);
    // None of the three refused runs wrote anything into the folder.
    EXPECT_EQ(Snapshot(folder), unlinked);
}

} // namespace
} // namespace tessaro::publish
