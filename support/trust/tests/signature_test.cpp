/*
 * Table tests for VerifySignature, using RSA keys and signatures made at build time. Each case
 * gives content, a signature, the list of trusted keys, the expected SignatureError and, on
 * success, the slot of the key that verified. Copies of the content and signature are passed at
 * their exact size so that reads past the end are caught. The cases also fix the order of the
 * checks: the signature length is tested before the key list, and every key is validated even when
 * an earlier one would verify.
 */
#include "support/trust/signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Made at build time by the openssl command: moduli of two throwaway keys and `openssl dgst -sha256 -sign`
// signatures over kSigned, so every accepted row below also checks mbedTLS against OpenSSL.
#include "trust_test_vectors.h"

namespace {

using Bytes = std::vector<uint8_t>;
using RezIru::SignatureError;
using RezIru::SignaturePublicKey;

const SignaturePublicKey kCurrent = {kCurrentModulus, sizeof kCurrentModulus};
const SignaturePublicKey kAnother = {kAnotherModulus, sizeof kAnotherModulus};

Bytes Of(const uint8_t* bytes, size_t length) { return Bytes(bytes, bytes + length); }

// One row: a label, the inputs, the expected error, and the expected slot, which is checked only
// when the expected error is kNone.
struct Case {
  const char* what;
  Bytes content;
  Bytes signature;
  std::vector<SignaturePublicKey> keys;
  SignatureError error;
  size_t slot;
};

TEST(Signature, OnlyTheExactBytesUnderATrustedKeyVerify) {
  const Bytes content = Of(kSigned, sizeof kSigned);
  const Bytes good = Of(kCurrentSignature, sizeof kCurrentSignature);
  const Bytes byAnother = Of(kAnotherSignature, sizeof kAnotherSignature);
  ASSERT_EQ(good.size(), RezIru::kSignatureKeyBytes);
  ASSERT_EQ(sizeof kCurrentModulus, RezIru::kSignatureKeyBytes);

  Bytes flippedContent = content;
  flippedContent[flippedContent.size() / 2] ^= 0x01;
  Bytes flippedSignature = good;
  // Flips the top bit of one byte inside the signature; the length stays valid.
  flippedSignature[100] ^= 0x80;
  const Bytes shortSignature(good.begin(), good.end() - 1);
  Bytes longSignature = good;
  longSignature.push_back(0);
  // One byte longer, with a zero in front, so its numeric value is unchanged; it must still fail
  // the length check.
  const Bytes zeroLed = [&] {
    Bytes b = good;
    b.insert(b.begin(), 0);
    return b;
  }();
  // The right length and bytes in reverse order, tried under both keys.
  const Bytes reversed(good.rbegin(), good.rend());
  Bytes truncatedContent(content.begin(), content.end() - 1);

  Bytes zeroModulus(kCurrentModulus, kCurrentModulus + sizeof kCurrentModulus);
  // Same length, but the top byte is zero, so the modulus is shorter than its byte count claims.
  zeroModulus[0] = 0;
  const SignaturePublicKey leadingZero = {zeroModulus.data(), zeroModulus.size()};
  // Drops the first byte, making the modulus one byte shorter than kSignatureKeyBytes.
  const SignaturePublicKey shortKey = {kCurrentModulus + 1, sizeof kCurrentModulus - 1};
  Bytes evenModulus(kCurrentModulus, kCurrentModulus + sizeof kCurrentModulus);
  // Clearing the lowest bit gives an even number, which can't be an RSA modulus.
  evenModulus.back() &= 0xfe;
  const SignaturePublicKey evenKey = {evenModulus.data(), evenModulus.size()};

  // In "modulus with a leading zero" the good signature would verify under slot 0, yet kBadKey is
  // expected, so every key is checked before any is used.
  const Case cases[] = {
      {"good", content, good, {kCurrent}, SignatureError::kNone, 0},
      {"good, next key trusted too", content, good, {kCurrent, kAnother}, SignatureError::kNone, 0},
      {"next slot, signed by the next key", content, byAnother, {kCurrent, kAnother}, SignatureError::kNone, 1},
      {"current key in the next slot", content, good, {kAnother, kCurrent}, SignatureError::kNone, 1},
      {"flipped manifest byte", flippedContent, good, {kCurrent}, SignatureError::kNotVerified, 0},
      {"manifest one byte short", truncatedContent, good, {kCurrent}, SignatureError::kNotVerified, 0},
      {"flipped signature byte", content, flippedSignature, {kCurrent}, SignatureError::kNotVerified, 0},
      {"signature one byte short", content, shortSignature, {kCurrent}, SignatureError::kWrongLength, 0},
      {"signature one byte long", content, longSignature, {kCurrent}, SignatureError::kWrongLength, 0},
      {"signature with a leading zero byte", content, zeroLed, {kCurrent}, SignatureError::kWrongLength, 0},
      {"empty signature", content, {}, {kCurrent}, SignatureError::kWrongLength, 0},
      {"another key", content, byAnother, {kCurrent}, SignatureError::kNotVerified, 0},
      {"signature bytes reversed", content, reversed, {kCurrent, kAnother}, SignatureError::kNotVerified, 0},
      {"wrong length before a bad key list", content, shortSignature, {}, SignatureError::kWrongLength, 0},
      {"no key", content, good, {}, SignatureError::kBadKeyList, 0},
      {"three keys", content, good, {kCurrent, kAnother, kCurrent}, SignatureError::kBadKeyList, 0},
      {"modulus one byte short", content, good, {shortKey}, SignatureError::kBadKey, 0},
      {"modulus with a leading zero", content, good, {kCurrent, leadingZero}, SignatureError::kBadKey, 0},
      {"even modulus", content, good, {evenKey}, SignatureError::kBadKey, 0},
  };
  for (const Case& c : cases) {
    // A slot value no case uses, so a wrongly written slot can be seen.
    size_t slot = 99;
    // Exact-size heap copies: ASan reports any read past either length.
    const Bytes content_copy = c.content;
    const Bytes signature_copy = c.signature;
    const SignatureError error =
        RezIru::VerifySignature(content_copy.data(), content_copy.size(), signature_copy.data(),
                                signature_copy.size(), c.keys.data(), c.keys.size(), slot);
    EXPECT_EQ(error, c.error) << c.what << ": " << RezIru::SignatureErrorName(error);
    if (c.error == SignatureError::kNone) {
      EXPECT_EQ(slot, c.slot) << c.what;
    }
  }
}

}  // namespace
