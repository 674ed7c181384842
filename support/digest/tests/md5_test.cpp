/*
 * Checks the MD5 wrapper three ways: against the RFC 1321 test suite, that two Update calls split
 * at any offset match the one-shot digest, and that Finish leaves the object ready for a new
 * stream.
 */
#include "support/digest/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Vector {
  const char* input;
  const char* digest;
};

// RFC 1321, appendix A.5.
const Vector kRfcVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, RfcVectors) {
  for (const Vector& v : kRfcVectors) {
    std::string in(v.input);
    EXPECT_EQ(RezIru::Md5Hex(RezIru::Md5Of(in.data(), in.size())), v.digest) << '"' << in << '"';
  }
}

// Pieces split at every offset around the 56- and 64-byte padding edges give the digest of the whole.
TEST(Md5, PiecesGiveTheWholeDigest) {
  std::string data;
  // The values wrap when cast to char, giving 200 varied bytes.
  for (int i = 0; i < 200; ++i) data += static_cast<char>(i * 7 + 3);
  // These totals sit around 56 and 64 bytes, where padding spills into a second block, plus some
  // multi-block lengths.
  for (size_t total : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
    const RezIru::Md5Digest whole = RezIru::Md5Of(data.data(), total);
    for (size_t split = 0; split <= total; ++split) {
      RezIru::Md5 md5;
      md5.Update(data.data(), split);
      md5.Update(data.data() + split, total - split);
      ASSERT_EQ(md5.Finish(), whole) << total << " split at " << split;
    }
  }
}

TEST(Md5, FinishResetsForANewStream) {
  RezIru::Md5 md5;
  // If Finish did not reset the state, these junk bytes would stay in it and the abc digest below
  // would differ.
  md5.Update("junk", 4);
  md5.Finish();
  md5.Update("abc", 3);
  EXPECT_EQ(RezIru::Md5Hex(md5.Finish()), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
