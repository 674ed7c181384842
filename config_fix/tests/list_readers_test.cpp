/*
 * Checks the list readers against XML written inline: ParseVersionList and FindVersion for the
 * version list, and ParseFileList for the file list. Most tests are tables of cases run in a loop,
 * and SCOPED_TRACE names the failing case. The FileXml and Entry helpers build one file element,
 * with its path and MD5 first and any extra elements after. The last test runs each document
 * through both readers and checks that a refused list leaves the caller's vector at its old size.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config_fix/game_lists.h"

namespace gamefix {
namespace {

// A well-formed MD5 of 32 lower-case hex characters, so that a case only fails where it means to.
constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";

std::string FileXml(const std::string& inner) { return "<file>" + inner + "</file>"; }
// Entry("\\a", kMd5) holds just the path and the MD5, the two fields the refusal cases show are
// required; `more` is appended after them.
std::string Entry(const std::string& path, const std::string& md5, const std::string& more = "") {
  return FileXml("<fileFullPath>" + path + "</fileFullPath><filemd5>" + md5 + "</filemd5>" + more);
}

// The third case shows the rule: the item before the first version is dropped, the comment yields
// no entry, and <v id='c'/> after it gives ("c", "").
TEST(VersionList, ReadsVersionThenEverySibling) {
  const struct {
    const char* name;
    std::string xml;
    std::vector<std::pair<std::string, std::string>> entries;  // id, folder
  } cases[] = {
      {"published form", "<?xml version=\"1.0\"?>\n<cfversion>\n  <version id=\"1.0.1\">v1</version>\n"
                         "  <version id=\"1.0.2\">v2</version>\n</cfversion>",
       {{"1.0.1", "v1"}, {"1.0.2", "v2"}}},
      {"root of any name", "<anything><version id='a'>f</version></anything>", {{"a", "f"}}},
      {"elements before the first version are skipped, any after it count",
       "<r><item id='x'>no</item><version id='a'>f</version><item id='b'>g</item><!--c--><v id='c'/></r>",
       {{"a", "f"}, {"b", "g"}, {"c", ""}}},
      {"missing id, missing text, empty element",
       "<r><version>f</version><version id='a'></version><version/></r>", {{"", "f"}, {"a", ""}, {"", ""}}},
      {"text is trimmed and references decoded", "<r><version id='&lt;1&gt;'>  v1  </version></r>",
       {{"<1>", "v1"}}},
      {"no version child", "<r><item id='a'>f</item></r>", {}},
      {"nested version elements do not count", "<r><g><version id='a'>f</version></g></r>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VersionEntry> entries;
    ASSERT_EQ(ParseVersionList(c.xml, &entries), ListStatus::kOk);
    // The count is asserted before the loop so that a short result stops the case instead of
    // indexing past c.entries.
    ASSERT_EQ(entries.size(), c.entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].id, c.entries[i].first);
      EXPECT_EQ(entries[i].listFolder, c.entries[i].second);
    }
  }
}

// Matching is exact and case-sensitive, and the first of two equal ids wins ("1.0" gives "a"). The
// empty string finds the entry that has no id, because a missing id reads as "".
TEST(VersionList, FindVersionTakesTheFirstExactMatch) {
  std::vector<VersionEntry> entries;
  ASSERT_EQ(ParseVersionList("<r><version id='1.0'>a</version><version id='1.0'>b</version>"
                             "<version id='V2'>c</version><version>d</version></r>",
                             &entries),
            ListStatus::kOk);
  const struct {
    std::string version;
    const char* folder;  // nullptr: no entry
  } cases[] = {{"1.0", "a"}, {"V2", "c"}, {"v2", nullptr}, {"1.0 ", nullptr}, {"1", nullptr}, {"", "d"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const VersionEntry* found = FindVersion(entries, c.version);
    if (c.folder == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->listFolder, c.folder);
    }
  }
}

// The company's &amp; comes back decoded, and the description's non-ASCII bytes come back
// unchanged, compared byte for byte.
TEST(FileList, ReadsEveryField) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<cf>\n<file>\n<filename>crossfire.exe</filename>\n"
      "<fileFullPath>\\bin\\crossfire.exe</fileFullPath>\n<filemd5>" + std::string(kMd5) + "</filemd5>\n"
      "<fileszie>123456</fileszie>\n<fileversion>1.0.0.1</fileversion>\n<company>Vendor &amp; Co</company>\n"
      "<description>\xD3\xCE\xCF\xB7</description>\n<iathash>ia</iathash>\n<iatexhash>ie</iatexhash>\n"
      "<dirhash>dh</dirhash>\n</file>\n</cf>\n";
  std::vector<FileEntry> entries;
  ASSERT_EQ(ParseFileList(xml, &entries), ListStatus::kOk);
  ASSERT_EQ(entries.size(), 1u);
  const FileEntry& e = entries[0];
  EXPECT_EQ(e.fileName, "crossfire.exe");
  EXPECT_EQ(e.fileFullPath, "\\bin\\crossfire.exe");
  EXPECT_EQ(e.fileMd5, kMd5);
  EXPECT_EQ(e.fileSize, 123456);
  EXPECT_EQ(e.fileVersion, "1.0.0.1");
  EXPECT_EQ(e.company, "Vendor & Co");
  EXPECT_EQ(e.description, "\xD3\xCE\xCF\xB7");
  EXPECT_EQ(e.iatHash, "ia");
  EXPECT_EQ(e.iatExHash, "ie");
  EXPECT_EQ(e.dirHash, "dh");
}

// A missing element, or one with no text, reads as empty, and other elements before or between
// file elements are skipped.
TEST(FileList, WhichElementsCount) {
  const struct {
    const char* name;
    std::string xml;
    std::vector<std::string> names;  // fileName of each entry read
  } cases[] = {
      {"root of any name, files in order",
       "<x>" + Entry("\\a", kMd5, "<filename>a</filename>") + Entry("\\b", kMd5, "<filename>b</filename>") + "</x>",
       {"a", "b"}},
      {"other siblings skipped",
       "<x><other/>" + Entry("\\a", kMd5, "<filename>a</filename>") + "<other/>" +
           Entry("\\b", kMd5, "<filename>b</filename>") + "</x>",
       {"a", "b"}},
      {"first element of a name wins",
       "<x>" + Entry("\\a", kMd5, "<filename>first</filename><filename>second</filename>") + "</x>", {"first"}},
      {"missing elements are empty", "<x>" + Entry("\\a", kMd5) + "</x>", {""}},
      {"element without text is empty", "<x>" + Entry("\\a", kMd5, "<filename/>") + "</x>", {""}},
      {"no file child", "<x><files/></x>", {}},
      // ANSI text is read byte for byte: a lead byte from 0xE0 up keeps the '<' after it.
      {"ANSI text before an end tag", "<x>" + Entry("\\a", kMd5, "<filename>\xE4\xE4</filename>") + "</x>",
       {"\xE4\xE4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileEntry> entries;
    ASSERT_EQ(ParseFileList(c.xml, &entries), ListStatus::kOk);
    ASSERT_EQ(entries.size(), c.names.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].fileName, c.names[i]);
      // An entry whose name is expected empty is also checked for defaults in the other fields:
      // size 0 and empty company and dirHash.
      if (c.names[i].empty()) {
        EXPECT_EQ(entries[i].fileSize, 0);
        EXPECT_EQ(entries[i].company, "");
        EXPECT_EQ(entries[i].dirHash, "");
      }
    }
  }
}

// Read as strtol reads a 32-bit long: the sign kept, values beyond the range clamped to its ends.
TEST(FileList, SizeIsASigned32BitDecimal) {
  // Leading blanks are skipped and reading stops at the first non-digit, so "12abc" is 12 and
  // "0x10" is 0. "2147483648" clamps to 2147483647 and "-2147483649" to -2147483648.
  const struct {
    const char* text;
    int64_t size;
  } cases[] = {
      {"0", 0},
      {"4096", 4096},
      {"-1", -1},
      {"+7", 7},
      {"  42 ", 42},
      {"12abc", 12},
      {"0x10", 0},
      {"abc", 0},
      {"-", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"4294967296", 2147483647},
      {"99999999999999999999999999", 2147483647},
      {"-2147483648", -2147483648LL},
      {"-2147483649", -2147483648LL},
      {"-99999999999999999999999999", -2147483648LL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<FileEntry> entries;
    ASSERT_EQ(ParseFileList("<cf>" + Entry("\\a", kMd5, std::string("<fileszie>") + c.text + "</fileszie>") +
                                "</cf>",
                            &entries),
              ListStatus::kOk);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fileSize, c.size);
  }
}

// One bad entry refuses the list whole and leaves the caller's vector as it was.
TEST(Lists, RefusedWhole) {
  // The good entry sits before the bad one in some cases ("parent path") and after it in others
  // ("drive path"), so refusal does not depend on position.
  const std::string good = Entry("\\a.exe", kMd5);
  const struct {
    const char* name;
    std::string xml;
    ListStatus files, versions;
  } cases[] = {
      {"upper-case MD5 is read", "<cf>" + Entry("\\a", "0123456789ABCDEF0123456789ABCDEF") + "</cf>",
       ListStatus::kOk, ListStatus::kOk},
      {"short MD5", "<cf>" + good + Entry("\\b", "0123") + "</cf>", ListStatus::kBadMd5, ListStatus::kOk},
      {"missing MD5", "<cf>" + good + FileXml("<fileFullPath>\\b</fileFullPath>") + "</cf>", ListStatus::kBadMd5,
       ListStatus::kOk},
      {"MD5 with a blank inside", "<cf>" + Entry("\\b", "0123456789abcdef 123456789abcdef") + "</cf>",
       ListStatus::kBadMd5, ListStatus::kOk},
      {"parent path", "<cf>" + good + Entry("\\..\\b", kMd5) + "</cf>", ListStatus::kBadPath, ListStatus::kOk},
      {"drive path", "<cf>" + Entry("C:\\b", kMd5) + good + "</cf>", ListStatus::kBadPath, ListStatus::kOk},
      {"missing path", "<cf>" + FileXml("<filemd5>" + std::string(kMd5) + "</filemd5>") + "</cf>",
       ListStatus::kBadPath, ListStatus::kOk},
      {"device name", "<cf>" + Entry("\\aux.dll", kMd5) + "</cf>", ListStatus::kBadPath, ListStatus::kOk},
      {"folder going up", "<r><version id='1'>v1</version><version id='2'>..</version></r>", ListStatus::kOk,
       ListStatus::kBadFolder},
      {"folder with a slash", "<r><version id='1'>a/b</version></r>", ListStatus::kOk, ListStatus::kBadFolder},
      {"folder with a backslash", "<r><version id='1'>a\\b</version></r>", ListStatus::kOk,
       ListStatus::kBadFolder},
      {"not XML", "<cf><file>", ListStatus::kNotXml, ListStatus::kNotXml},
      {"empty", "", ListStatus::kNotXml, ListStatus::kNotXml},
      {"mismatched end tag", "<cf></fc>", ListStatus::kNotXml, ListStatus::kNotXml},
      {"comment only", "<!-- nothing -->", ListStatus::kNoRoot, ListStatus::kNoRoot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both vectors start with two elements so that a refused list can be seen to leave them as
    // they were.
    std::vector<FileEntry> files(2);
    std::vector<VersionEntry> versions(2);
    // The same text goes to both readers: a file-list fault has no version child, so the version
    // reader returns kOk, and a bad version folder has no file child, so the file reader returns
    // kOk.
    EXPECT_EQ(ParseFileList(c.xml, &files), c.files);
    EXPECT_EQ(ParseVersionList(c.xml, &versions), c.versions);
    if (c.files != ListStatus::kOk) {
      EXPECT_EQ(files.size(), 2u);
    }
    if (c.versions != ListStatus::kOk) {
      EXPECT_EQ(versions.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace gamefix
