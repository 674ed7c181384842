/*
 * Tests for SHA-256: published digests for fixed inputs, and agreement between the one-call
 * Sha256Of and the streaming Sha256 object when the input is split at every offset.
 */
#include "support/trust/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// snprintf returns 2 for each byte, and exactly that many characters are appended.
std::string Hex(const RezIru::Sha256Digest& digest) {
  std::string s;
  char two[3];
  for (uint8_t b : digest) s.append(two, static_cast<size_t>(std::snprintf(two, sizeof two, "%02x", b)));
  return s;
}

// FIPS 180-2 examples and the empty message.
TEST(Sha256, KnownVectors) {
  const struct {
    std::string input;
    const char* digest;
  } vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(Hex(RezIru::Sha256Of(v.input.data(), v.input.size())), v.digest) << v.input.size() << " bytes";
  }
}

// Blocks split at every offset around the 56- and 64-byte padding edges give the digest of the whole, and
// Finish starts a new stream.
TEST(Sha256, BlocksGiveTheWholeDigest) {
  std::string data;
  for (int i = 0; i < 200; ++i) data += static_cast<char>(i * 7 + 3);
  RezIru::Sha256 sha;
  // A padded length of 55 still fits one 64-byte block, while 56 pushes the length field into a
  // second block; 119 and 120 are the same edge one block later.
  for (size_t total : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
    const RezIru::Sha256Digest whole = RezIru::Sha256Of(data.data(), total);
    for (size_t split = 0; split <= total; ++split) {
      // Split 0 and split total each give one empty Update.
      sha.Update(data.data(), split);
      sha.Update(data.data() + split, total - split);
      // The same object is used for every case, so each match also shows that Finish starts a
      // fresh stream.
      ASSERT_EQ(sha.Finish(), whole) << total << " split at " << split;
    }
  }
}

}  // namespace
