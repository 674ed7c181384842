// Taking our path's deletion out of PendingFileRenameOperations must leave every other pair exactly as it was.
#include "engine/ext/pending_renames.h"

#include <gtest/gtest.h>

namespace vplug {
namespace {

// "|" stands for a NUL unit.
std::vector<ExtChar> Units(const std::string& s) {
  std::vector<ExtChar> u;
  for (char c : s) u.push_back(c == '|' ? ExtChar(0) : static_cast<ExtChar>(c));
  return u;
}

ExtString Path(const char* s) {
  ExtString p;
  while (*s) p += static_cast<ExtChar>(*s++);
  return p;
}

TEST(PendingRenames, CancelsOnlyTheDeletionOfThePath) {
  struct Row {
    const char* what;
    std::string before;
    PendingEditResult expected;
    std::string after;  // when changed
  } rows[] = {
      {"only pair", "\\??\\C:\\a\\x.dll||", PendingEditResult::kChanged, ""},
      {"list terminator kept", "\\??\\C:\\a\\x.dll|||", PendingEditResult::kChanged, "|"},
      {"first of three", "\\??\\C:\\a\\x.dll||\\??\\C:\\b||\\??\\C:\\c|\\??\\C:\\d||",
       PendingEditResult::kChanged, "\\??\\C:\\b||\\??\\C:\\c|\\??\\C:\\d||"},
      {"middle", "\\??\\C:\\b||\\??\\c:\\A\\X.DLL||\\??\\C:\\c||", PendingEditResult::kChanged,
       "\\??\\C:\\b||\\??\\C:\\c||"},
      {"without the NT prefix", "C:\\a\\x.dll||", PendingEditResult::kChanged, ""},
      {"twice", "\\??\\C:\\a\\x.dll||\\??\\C:\\e||\\??\\C:\\a\\x.dll||", PendingEditResult::kChanged,
       "\\??\\C:\\e||"},
      {"a rename of the path is not a deletion", "\\??\\C:\\a\\x.dll|\\??\\C:\\y||", PendingEditResult::kUnchanged,
       ""},
      {"a longer path", "\\??\\C:\\a\\x.dll2||", PendingEditResult::kUnchanged, ""},
      {"other files only", "\\??\\C:\\b||", PendingEditResult::kUnchanged, ""},
      {"empty value", "", PendingEditResult::kUnchanged, ""},
      {"source without target", "\\??\\C:\\a\\x.dll|", PendingEditResult::kMalformed, ""},
      {"unterminated", "\\??\\C:\\a\\x.dll", PendingEditResult::kMalformed, ""},
      {"unterminated target", "\\??\\C:\\b|\\??\\C:\\c|\\??\\C:\\a\\x.dll|abc", PendingEditResult::kMalformed, ""},
  };
  for (const Row& row : rows) {
    std::vector<ExtChar> units = Units(row.before);
    EXPECT_EQ(CancelPendingDelete(units, Path("C:\\a\\x.dll")), row.expected) << row.what;
    EXPECT_EQ(units, row.expected == PendingEditResult::kChanged ? Units(row.after) : Units(row.before))
        << row.what;
  }
}

}  // namespace
}  // namespace vplug
