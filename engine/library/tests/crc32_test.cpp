/*
 * Checks Crc32 against published check values. It also checks that feeding the CRC of a first
 * piece as the third argument, while hashing the rest, gives the CRC of the whole text.
 */
#include "engine/library/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Crc32, MatchesKnownCheckValues) {
  struct Row {
    const char* text;
    uint32_t crc;
  } rows[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},  // the standard check value of CRC-32/IEEE
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Row& r : rows)
    EXPECT_EQ(pluginlib::Crc32(reinterpret_cast<const uint8_t*>(r.text), std::strlen(r.text)), r.crc) << r.text;
}

TEST(Crc32, ContinuesAcrossPieces) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>("123456789");
  // Every split from 0 to 9 is tried, including an empty first or empty second piece, and each
  // must give the whole string's value.
  for (size_t split = 0; split <= 9; ++split)
    EXPECT_EQ(pluginlib::Crc32(text + split, 9 - split, pluginlib::Crc32(text, split)), 0xCBF43926u) << split;
}

}  // namespace
