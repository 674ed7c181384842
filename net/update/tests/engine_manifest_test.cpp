/*
 * Tests CheckEngineManifest with vectors made at build time. A signed text with a signature from
 * the one trusted key gives the i686 build's three entries in fetch order. A wrong key, a flipped
 * bit, a short or missing signature, or a build whose files are not all listed is refused with its
 * error, and the entries stay untouched.
 */
#include "net/update/engine_manifest.h"

#include <gtest/gtest.h>

#include <vector>

// Made at build time by openssl: the moduli of two throwaway keys and their signatures over kSigned, which is
// tests/engine_manifest.txt (the i686 build's three files listed, of the x86-64 build's only the engine DLL).
#include "engine_manifest_vectors.h"

namespace {

using RezIru::BuildArch;
using RezIru::EngineManifestError;

// Only the current key is trusted, so kAnotherSignature, made with the second key, must fail.
const RezIru::SignaturePublicKey kTrusted[] = {{kCurrentModulus, sizeof kCurrentModulus}};

EngineManifestError Check(const std::vector<uint8_t>& text, const std::vector<uint8_t>& signature, BuildArch arch,
                          RezIru::EngineEntries& entries) {
  // The 1 is the count of keys in kTrusted.
  return RezIru::CheckEngineManifest(text.data(), text.size(), signature.data(), signature.size(), kTrusted, 1,
                                     arch, entries);
}

TEST(EngineManifest, GivesTheBuildsEntriesInFetchOrder) {
  const std::vector<uint8_t> text(kSigned, kSigned + sizeof kSigned);
  const std::vector<uint8_t> signature(kCurrentSignature, kCurrentSignature + sizeof kCurrentSignature);
  RezIru::EngineEntries entries;
  // For i686 the order is engine, companion and library, the same order in which the files are
  // fetched.
  ASSERT_EQ(Check(text, signature, BuildArch::kX86, entries), EngineManifestError::kNone);
  EXPECT_EQ(entries[0].name, "vplugeng.dll");
  // The sizes 5, 6 and 7 and the first digest byte 0xbb come from the test manifest's lines.
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_EQ(entries[0].sha256[0], 0xbb);
  EXPECT_EQ(entries[1].name, "vplugext.dll");
  EXPECT_EQ(entries[1].size, 6u);
  EXPECT_EQ(entries[2].name, "pluginlib.dat");
  EXPECT_EQ(entries[2].size, 7u);
}

TEST(EngineManifest, RefusesWhatIsNotSignedOrNotComplete) {
  const std::vector<uint8_t> text(kSigned, kSigned + sizeof kSigned);
  const std::vector<uint8_t> good(kCurrentSignature, kCurrentSignature + sizeof kCurrentSignature);
  std::vector<uint8_t> flippedText = text, flippedSignature = good;
  flippedText[text.size() / 2] ^= 0x01;
  // The top bit of byte 100 is flipped, inside the signature's length.
  flippedSignature[100] ^= 0x80;
  const struct {
    const char* what;
    std::vector<uint8_t> text, signature;
    BuildArch arch;
    EngineManifestError error;
  } rows[] = {
      {"signed by a key not trusted", text,
       std::vector<uint8_t>(kAnotherSignature, kAnotherSignature + sizeof kAnotherSignature), BuildArch::kX86,
       EngineManifestError::kSignature},
      {"a byte of the text flipped", flippedText, good, BuildArch::kX86, EngineManifestError::kSignature},
      {"a byte of the signature flipped", text, flippedSignature, BuildArch::kX86, EngineManifestError::kSignature},
      {"signature one byte short", text, std::vector<uint8_t>(good.begin(), good.end() - 1), BuildArch::kX86,
       EngineManifestError::kSignature},
      {"no signature", text, {}, BuildArch::kX86, EngineManifestError::kSignature},
      // Signed and valid, but the x86-64 companion is not listed: the whole set is refused.
      {"a file of the build unlisted", text, good, BuildArch::kX64, EngineManifestError::kNotListed},
  };
  for (const auto& row : rows) {
    RezIru::EngineEntries entries;
    // The name is a sentinel: every refusal must leave the caller's entries as they were.
    entries[0].name = "untouched";
    EXPECT_EQ(Check(row.text, row.signature, row.arch, entries), row.error) << row.what;
    EXPECT_EQ(entries[0].name, "untouched") << row.what;
  }
}

}  // namespace
