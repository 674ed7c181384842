// Taking the companion's pair out of PendingFileRenameOperations must leave every other pair exactly as it was,
// another program's deletion of the same file included.
#include "engine/ext/pending_renames.h"

#include <gtest/gtest.h>

namespace vplug {
namespace {

// "|" stands for a NUL unit.
std::vector<ExtChar> Units(const std::string& s) {
  // Builds raw REG_MULTI_SZ units, where a pair is source NUL target NUL and an empty target means
  // deletion.
  std::vector<ExtChar> u;
  for (char c : s) u.push_back(c == '|' ? ExtChar(0) : static_cast<ExtChar>(c));
  return u;
}

ExtString Text(const char* s) {
  ExtString p;
  while (*s) p += static_cast<ExtChar>(*s++);
  return p;
}

TEST(PendingRenames, CancelsOnlyThePairThatWasWritten) {
  struct Row {
    const char* what;
    std::string before;
    uint32_t ordinal;
    PendingEditResult expected;
    std::string after;  // when changed
  } rows[] = {
      {"only pair", "\\??\\C:\\a\\x.dll||", 1, PendingEditResult::kChanged, ""},
      {"list terminator kept", "\\??\\C:\\a\\x.dll|||", 1, PendingEditResult::kChanged, "|"},
      {"first of three", "\\??\\C:\\a\\x.dll||\\??\\C:\\b||\\??\\C:\\c|\\??\\C:\\d||", 1,
       PendingEditResult::kChanged, "\\??\\C:\\b||\\??\\C:\\c|\\??\\C:\\d||"},
      // Other programs' pairs naming the same file in another spelling stay.
      {"other letter case", "\\??\\C:\\b||\\??\\c:\\A\\X.DLL||\\??\\C:\\c||", 1, PendingEditResult::kUnchanged, ""},
      {"without the NT prefix", "C:\\a\\x.dll||", 1, PendingEditResult::kUnchanged, ""},
      {"a rename of the path is not a deletion", "\\??\\C:\\a\\x.dll|\\??\\C:\\y||", 1,
       PendingEditResult::kUnchanged, ""},
      // Regression: two identical pairs, the companion's second; the first (another program's) stays.
      {"second of two identical", "\\??\\C:\\a\\x.dll||\\??\\C:\\e||\\??\\C:\\a\\x.dll||", 2,
       PendingEditResult::kChanged, "\\??\\C:\\a\\x.dll||\\??\\C:\\e||"},
      {"first of two identical", "\\??\\C:\\a\\x.dll||\\??\\C:\\e||\\??\\C:\\a\\x.dll||", 1,
       PendingEditResult::kChanged, "\\??\\C:\\e||\\??\\C:\\a\\x.dll||"},
      {"ordinal past the pairs left: the last", "\\??\\C:\\e||\\??\\C:\\a\\x.dll||", 2, PendingEditResult::kChanged,
       "\\??\\C:\\e||"},
      {"a longer path", "\\??\\C:\\a\\x.dll2||", 1, PendingEditResult::kUnchanged, ""},
      {"other files only", "\\??\\C:\\b||", 1, PendingEditResult::kUnchanged, ""},
      {"empty value", "", 1, PendingEditResult::kUnchanged, ""},
      {"source without target", "\\??\\C:\\a\\x.dll|", 1, PendingEditResult::kMalformed, ""},
      {"unterminated", "\\??\\C:\\a\\x.dll", 1, PendingEditResult::kMalformed, ""},
      {"unterminated target", "\\??\\C:\\b|\\??\\C:\\c|\\??\\C:\\a\\x.dll|abc", 1, PendingEditResult::kMalformed, ""},
  };
  // Each row edits a copy of before; only kChanged may alter it, and every other result must leave
  // the units exactly as they were.
  for (const Row& row : rows) {
    std::vector<ExtChar> units = Units(row.before);
    PendingPair pair;
    pair.source = Text("\\??\\C:\\a\\x.dll");
    // The ordinal picks which of several identical deletion pairs to remove, counting from 1; when
    // fewer pairs are left than that, the last one is removed.
    pair.ordinal = row.ordinal;
    EXPECT_EQ(CancelPendingDelete(units, pair), row.expected) << row.what;
    // The list terminator after the pairs is kept: for example, x.dll||| becomes a single NUL.
    EXPECT_EQ(units, row.expected == PendingEditResult::kChanged ? Units(row.after) : Units(row.before))
        << row.what;
  }
}

TEST(PendingRenames, FindsThePairAListGained) {
  struct Row {
    const char* what;
    std::string before, after;
    bool found;
    uint32_t ordinal;
  } rows[] = {
      {"into no list", "", "\\??\\C:\\a\\x.dll|||", true, 1},
      {"after others", "\\??\\C:\\b|\\??\\C:\\c||", "\\??\\C:\\b|\\??\\C:\\c|\\??\\C:\\a\\x.dll|||", true, 1},
      {"beside an identical pair", "\\??\\C:\\a\\x.dll||", "\\??\\C:\\a\\x.dll||\\??\\C:\\a\\x.dll||", true, 2},
      {"a rename, not a deletion", "", "\\??\\C:\\a\\x.dll|\\??\\C:\\y||", false, 0},
      {"two pairs gained", "", "\\??\\C:\\a\\x.dll||\\??\\C:\\b||", false, 0},
      {"an old pair changed", "\\??\\C:\\b||", "\\??\\C:\\B||\\??\\C:\\a\\x.dll||", false, 0},
      {"nothing gained", "\\??\\C:\\b||", "\\??\\C:\\b||", false, 0},
      {"malformed", "", "\\??\\C:\\a\\x.dll|", false, 0},
  };
  for (const Row& row : rows) {
    PendingPair pair;
    // It succeeds only when one deletion pair was appended and the old pairs are unchanged; the
    // ordinal counts the identical pairs including the new one, so it is 2 beside an existing
    // twin.
    EXPECT_EQ(FindAppendedDeletion(Units(row.before), Units(row.after), pair), row.found) << row.what;
    if (!row.found) continue;
    EXPECT_EQ(pair.source, Text("\\??\\C:\\a\\x.dll")) << row.what;
    EXPECT_EQ(pair.ordinal, row.ordinal) << row.what;
  }
}

TEST(PendingRenames, PairRecordRoundTrips) {
  PendingPair pair;
  pair.source = Text("\\??\\C:\\Program Files\\x.dll");
  pair.source += static_cast<ExtChar>(0x4E2D);
  pair.ordinal = 3;
  PendingPair back;
  // A trailing CR LF is accepted, as it would be in a line read back from a text file.
  ASSERT_TRUE(ParsePendingPair(FormatPendingPair(pair) + "\r\n", back));
  EXPECT_EQ(back.source, pair.source);
  EXPECT_EQ(back.ordinal, 3u);
  // Refused here: empty text, ordinal 0, a non-number, a leading space, an empty source, a
  // ten-digit ordinal and a third field.
  for (const char* bad : {"", "0 x", "x y", " 1 x", "1 ", "1234567890 x", "1 a b"})
    EXPECT_FALSE(ParsePendingPair(bad, back)) << bad;
}

}  // namespace
}  // namespace vplug
