/*
 * Tests the file-name pattern helpers: MatchFileName on whole names with '*', '?' and case folding
 * beyond ASCII, FileNamePart on paths of several forms, and the refusal classes of CheckPattern.
 * Each table row carries its expected answer. Failures print the pattern with each unit narrowed
 * to char.
 */
#include "engine/library/file_pattern.h"

#include <gtest/gtest.h>

#include "engine/library/tests/test_library.h"

namespace {

using namespace pluginlib;
using pluginlib_test::U;

TEST(FilePattern, MatchesWholeFileNameIgnoringCase) {
  struct Row {
    String pattern, name;
    bool match;
  } rows[] = {
      {U("abcd*.dll"), U("abcd.dll"), true},  // '*' may be empty
      {U("abcd*.dll"), U("ABCDtool.DLL"), true},
      {U("abcd*.dll"), U("abcd.dll.bak"), false},  // the whole name, not a prefix
      {U("abcd*.dll"), U("xabcd.dll"), false},
      {U("ab?d.ocx"), U("abXd.ocx"), true},
      {U("ab?d.ocx"), U("abd.ocx"), false},  // '?' is exactly one unit
      {U("a*b*c.exe"), U("aXbYbZc.exe"), true},  // back-tracking past an early 'b'
      {U("a*b*c.exe"), U("aXbYbZ.exe"), false},
      {U("**ab**.dll"), U("zab.dll"), true},
      {u"\u00c9t\u00c9*.dll", u"\u00e9t\u00e9x.DLL", true},    // Latin-1
      {u"\u0416\u0443\u043a*.dll", u"\u0436\u0423\u041a.dll", true},  // Cyrillic
      {u"\u0401\u0416*.dll", u"\u0451\u0436.dll", true},
      {U("abcd.dll"), String(), false},
  };
  // Case folding must reach the Latin-1 and Cyrillic rows, so a comparison that folds only ASCII
  // would fail them.
  for (const Row& r : rows) {
    EXPECT_EQ(MatchFileName(r.pattern, r.name), r.match)
        << std::string(r.pattern.begin(), r.pattern.end()) << " / " << std::string(r.name.begin(), r.name.end());
  }
}

// The rows show that '\\', '/' and ':' each end a directory or drive part. A path that ends in a
// separator has an empty file name.
TEST(FilePattern, FileNamePartDropsEveryDirectory) {
  struct Row {
    String path, name;
  } rows[] = {
      {U("C:\\Windows\\abcd.dll"), U("abcd.dll")},
      {U("C:abcd.dll"), U("abcd.dll")},
      {U("/tmp/x/abcd.dll"), U("abcd.dll")},
      {U("abcd.dll"), U("abcd.dll")},
      {U("C:\\abcd.dll\\"), String()},
  };
  for (const Row& r : rows) EXPECT_TRUE(FileNamePart(r.path) == r.name) << std::string(r.path.begin(), r.path.end());
}

// The rows set where over-broad begins. A pattern with one literal letter before the extension, or
// with only wildcards and an extension, is refused, while two literal letters, as in ab*.dll,
// pass. Length is measured in units against kMaxPatternCount. A lone high or low surrogate is
// refused, while a complete pair passes.
TEST(FilePattern, CheckRefusesOverBroadAndPathPatterns) {
  struct Row {
    String pattern;
    PatternCheck expected;
  } rows[] = {
      {U("*.dll"), PatternCheck::kOverBroad},
      {U("*"), PatternCheck::kOverBroad},
      {U("?*.ocx"), PatternCheck::kOverBroad},
      {U("*.*"), PatternCheck::kOverBroad},
      {U("a*.dll"), PatternCheck::kOverBroad},  // one letter still matches a large share of names
      {U("*.tar.gz"), PatternCheck::kOverBroad},  // a double extension is still only an extension
      {U("ab*.dll"), PatternCheck::kOk},
      {U("*ab*"), PatternCheck::kOk},
      {U("sys\\ab.dll"), PatternCheck::kSeparator},
      {U("sys/ab.dll"), PatternCheck::kSeparator},
      {U("c:ab.dll"), PatternCheck::kSeparator},
      {String(), PatternCheck::kEmpty},
      {String(kMaxPatternCount, u'a'), PatternCheck::kOk},
      {String(kMaxPatternCount + 1, u'a'), PatternCheck::kTooLong},
      {String(u"ab\xD800.dll"), PatternCheck::kBadUnit},
      {String(u"ab\xDC00.dll"), PatternCheck::kBadUnit},
      {String(u"ab\xD83D\xDE00.dll"), PatternCheck::kOk},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CheckPattern(r.pattern.data(), r.pattern.size()), r.expected)
        << std::string(r.pattern.begin(), r.pattern.end());
}

}  // namespace
