// The portable half of file loading and saving: byte-order marks and UTF-16LE bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/json/file_encoding.h"
#include "support/json/tmjson.h"

namespace TmJson {
namespace {

using namespace std::string_literals;

// Each row pairs a byte run with the encoding DetectEncoding should report and the mark length it
// should store; only a complete mark counts, and bytes after the mark do not change the result.
TEST(FileEncoding, DetectsTheMarkAndDecodesWithinTheBytes) {
  struct Row {
    std::string bytes;
    int32_t encoding;
    size_t markLength;
  };
  const Row rows[] = {
      {"\xEF\xBB\xBF{}"s, kEncodingUtf8, 3},
      {"\xEF\xBB\xBF"s, kEncodingUtf8, 3},  // a mark alone
      {"\xEF\xBB"s, kEncodingAnsi, 0},      // a mark cut short is no mark
      {"\xFF\xFE{\0}\0"s, kEncodingUtf16Le, 2},
      {"\xFF\xFE"s, kEncodingUtf16Le, 2},
      {"\xFF"s, kEncodingAnsi, 0},
      {"\xFE\xFF\0{"s, kEncodingAnsi, 0},  // big-endian UTF-16 is not recognised
      {"{}"s, kEncodingAnsi, 0},
      {""s, kEncodingAnsi, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    // An exact-size copy, so that the sanitizer sees any read past the end.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[row.bytes.size()]);
    std::copy(row.bytes.begin(), row.bytes.end(), bytes.get());
    // Starting from 99, which no row expects, shows that the length is written on every call,
    // including the 0 stored when there is no mark.
    size_t mark = 99;
    EXPECT_EQ(row.encoding, DetectEncoding(bytes.get(), row.bytes.size(), &mark));
    EXPECT_EQ(row.markLength, mark);
  }
}

TEST(FileEncoding, DecodesUtf16LeAndDropsAnOddByte) {
  // Seven bytes: three whole little-endian pairs make three code units and the seventh byte has no
  // partner, so it is dropped; a length of 3 keeps one unit and a length of 1 keeps none.
  const std::string bytes = "{\0\x2d\x4e}\0\x7f"s;
  const std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  EXPECT_EQ(String(u"{\u4e2d}"), DecodeUtf16Le(exact.get(), bytes.size()));
  EXPECT_EQ(String(u"{"), DecodeUtf16Le(exact.get(), 3));
  EXPECT_EQ(String(), DecodeUtf16Le(exact.get(), 1));
  EXPECT_EQ(String(), DecodeUtf16Le(exact.get(), 0));
}

TEST(FileEncoding, EncodesUtf16LeAfterTheMark) {
  std::string bytes;
  ASSERT_TRUE(AppendByteOrderMark(kEncodingUtf16Le, bytes));
  // The lone surrogate unit is written as its two bytes, low byte first, with no replacement
  // character put in its place.
  AppendUtf16Le(u"{\u4e2d\xD83D}", bytes);
  EXPECT_EQ("\xFF\xFE{\0\x2d\x4e\x3d\xd8}\0"s, bytes);

  std::string utf8;
  ASSERT_TRUE(AppendByteOrderMark(kEncodingUtf8, utf8));
  EXPECT_EQ(std::string("\xEF\xBB\xBF"), utf8);
  std::string ansi;
  ASSERT_TRUE(AppendByteOrderMark(kEncodingAnsi, ansi));
  EXPECT_EQ(std::string(), ansi);
  std::string unknown;
  // Encoding codes other than the three named constants are refused.
  EXPECT_FALSE(AppendByteOrderMark(936, unknown));
  EXPECT_FALSE(AppendByteOrderMark(1, unknown));
}

}  // namespace
}  // namespace TmJson
