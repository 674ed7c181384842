// Version order and the checks that make a server entry well-formed.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "sysfile/version_order.h"

namespace sysfile {
namespace {

// Builds the expected value: four 16-bit parts, with the first in the top bits. Comparing packed
// numbers then compares versions part by part; for example, P(6, 0, 2900, 5512) puts 6 at bit 48.
constexpr uint64_t P(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a << 48 | b << 32 | c << 16 | d; }

TEST(VersionOrder, PackedParts) {
  struct Row {
    const wchar_t* version;
    uint64_t packed;
  } rows[] = {
      {L"6.0.2900.5512", P(6, 0, 2900, 5512)},
      {L"1.2.3.4", P(1, 2, 3, 4)},
      {L"6.00.1.1", P(6, 0, 1, 1)},  // "00" is 0
      {L"6.0.1.1", P(6, 0, 1, 1)},
      {L"8", P(8, 0, 0, 0)},         // missing parts are 0
      {L"8.1", P(8, 1, 0, 0)},
      {L"5.1.2600.5512 (xpsp.080413-2111)", P(5, 1, 2600, 5512)},
      {L"3a.4b.5.6", P(3, 4, 5, 6)},  // each part up to its first non-digit
      {L"x.2.3.4", P(0, 2, 3, 4)},
      {L"..7", P(0, 0, 7, 0)},
      {L"", 0},
      {L"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
      {L"1.2.3.4.5", P(1, 2, 3, 4)},  // a fifth part does not count
  };
  for (const Row& row : rows) EXPECT_EQ(row.packed, PackVersion(row.version)) << std::string(row.version, row.version + wcslen(row.version));
  // The last part decides between otherwise equal versions.
  EXPECT_GT(PackVersion(L"6.0.2900.5513"), PackVersion(L"6.0.2900.5512"));
  // A higher second part outweighs any third and fourth parts, even when both are at 65535,
  // because it sits in higher bits.
  EXPECT_GT(PackVersion(L"6.1.0.0"), PackVersion(L"6.0.65535.65535"));
}

TEST(VersionOrder, WellFormedVersionsAndMd5s) {
  for (const wchar_t* good : {L"1", L"6.0", L"6.0.2900", L"6.0.2900.5512", L"65535.0.0.65535", L"00.007"}) {
    EXPECT_TRUE(IsWellFormedVersion(good)) << std::string(good, good + wcslen(good));
  }
  // Each of these is refused: an empty part at either end or between dots, more than four parts, a
  // part above 65535, and any character other than an ASCII digit or a dot. So a FileVersion with
  // a build tag in parentheses fails here, although PackVersion reads it.
  for (const wchar_t* bad : {L"", L".", L"1.", L".1", L"1..2", L"1.2.3.4.5", L"65536", L"1.99999999999", L"1.2a",
                             L"-1", L" 1", L"1.2 ", L"6.0.2900.5512 (xpsp)", L"1,2", L"\uFF11"}) {
    EXPECT_FALSE(IsWellFormedVersion(bad)) << std::string(bad, bad + wcslen(bad));
  }
  EXPECT_TRUE(IsMd5Hex(L"0123456789abcdefABCDEF0123456789"));
  // Lengths of 31 and 33, a letter outside hex, a trailing space, and the empty text are all
  // refused.
  for (const wchar_t* bad : {L"0123456789abcdef0123456789abcde", L"0123456789abcdef0123456789abcdef0",
                             L"0123456789abcdef0123456789abcdeg", L"0123456789abcdef0123456789abcde ", L""}) {
    EXPECT_FALSE(IsMd5Hex(bad)) << std::string(bad, bad + wcslen(bad));
  }
}

TEST(VersionOrder, FixedVersionText) {
  // The high half of each word comes first: (6 << 16) | 0 gives "6.0", and (2900 << 16) | 5512
  // gives "2900.5512".
  EXPECT_EQ(L"6.0.2900.5512", FixedVersionText((6u << 16) | 0, (2900u << 16) | 5512));
  EXPECT_EQ(L"65535.0.1.65535", FixedVersionText(0xFFFF0000u, 0x0001FFFFu));  // halves are unsigned
}

}  // namespace
}  // namespace sysfile
