/*
 * Checks the list pre-scan against TinyXML itself: for each row, the depth ListNestingDepth counts
 * must equal the deepest element of the tree LoadListDocument builds from the same bytes. A second
 * table checks that PreScanList, ParseFileList and ParseVersionList refuse too-deep and too-large
 * lists with the same status, leaving the caller's vectors untouched.
 */
#include <string>

#include <gtest/gtest.h>

#include "config_fix/list_document.h"
#include "config_fix/list_prescan.h"
#include "config_fix/tests/element_depth.h"

namespace gamefix {
namespace {

// Nested(2) gives "<e><e></e></e>": each level adds 3 opening and 4 closing bytes.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

struct DepthCase {
  const char* name;
  std::string xml;
  int depth;  // the deepest element TinyXML builds, and what the scan must count
};

// Each row checks the scan against the tree TinyXML really builds from the same bytes. The rows marked
// "naive" are those where counting '<' and '</' or "/>" outside quotes would count less than TinyXML builds.
TEST(ListPreScan, CountsWhatTinyXmlBuilds) {
  // Rows that end early (an end tag of another name, a bad reference, the NUL) count only what was
  // built before TinyXML stopped; the DOCTYPE row builds nothing, so 0.
  const DepthCase cases[] = {
      {"plain", "<a><b><c/></b><d>x</d></a>", 3},
      {"siblings at the top", "<a></a ><b><c/></b>", 2},
      {"quoted /> in a value", "<a x=\"/>\"><b/></a>", 2},
      {"quoted > in a value", "<a x='>' y=\"a>b\"><b><c/></b></a>", 3},
      {"naive: reference hides a quote and />", "<a x=\"&#x\"/>x;\"><b><c/></b></a>", 3},
      {"naive: reference hides an end tag", "<a><b>&#x</b>x;<c/></b></a>", 3},
      {"naive: decimal reference hides an end tag", "<a><b>&#</b>#1;<c/></b></a>", 3},
      {"comment holds tags", "<a><!-- </a><b> --><c/></a>", 2},
      {"CDATA holds tags", "<a><![CDATA[</a><b>]]><c/></a>", 2},
      {"declaration with a quoted >", "<?xml version=\"1.0\" encoding=\"x>\"?><a><b/></a>", 2},
      {"declaration inside an element", "<a><?xml version='1'?><b/></a>", 2},
      {"processing instruction", "<a><? pi ?><b/></a>", 2},
      {"unknown <!...>", "<a><!DOCTYPE x><b/></a>", 2},
      {"DOCTYPE with a subset stops the document", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>", 0},
      {"'<' then a blank is no element", "<a>< b><c/></a>", 2},
      {"high bytes start names", "<a><\xFF" "b><_c/></\xFF" "b></a>", 3},
      {"end tag of another name ends the parse", "<a><b></bb><c><d/></c></b></a>", 2},
      {"bad reference ends the parse", "<a>&#12<b/>;<c><d/></c></a>", 1},
      {"unterminated text", "<a><b>x<", 2},
      {"failed start tag still counts", "<a><b x=>", 2},
      {"nothing after the NUL counts", std::string("<a>\0<b><c/></b></a>", 19), 1},
      {"thirty-two levels", Nested(32), 32},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument document;
    // DeepestElement walks from the document node, so the root element counts 1 and a tree with no
    // element gives 0.
    LoadListDocument(c.xml, &document);
    EXPECT_EQ(test::DeepestElement(document), c.depth);
    EXPECT_EQ(ListNestingDepth(c.xml, 100), c.depth);
  }
}

// Refused lists reach neither TinyXML nor the caller's vectors; the accepted ones here hold no entries.
TEST(ListPreScan, RefusesSizeAndDepthBeforeParsing) {
  // Builds exactly `size` bytes: "<a>" and "</a>" take 7 and the rest are blanks, so sized(10) is
  // "<a>" + 3 blanks + "</a>".
  const auto sized = [](size_t size) { return "<a>" + std::string(size - 7, ' ') + "</a>"; };
  // "empty element at 33" inserts "<x/>" at offset 96, just after the 32 opening tags, one level
  // deeper; "never closed" keeps the first 30000 bytes, exactly the 10000 opening tags.
  const struct {
    const char* name;
    std::string xml;
    ListStatus status;
  } cases[] = {
      {"depth 32", Nested(32), ListStatus::kOk},
      {"depth 33", Nested(33), ListStatus::kTooDeep},
      {"empty element at 33", Nested(32).insert(32 * 3, "<x/>"), ListStatus::kTooDeep},
      {"depth 10000", Nested(10000), ListStatus::kTooDeep},
      {"depth 10000, never closed", Nested(10000).substr(0, 30000), ListStatus::kTooDeep},
      {"exactly 8 MiB", sized(kMaxListBytes), ListStatus::kOk},
      {"8 MiB + 1", sized(kMaxListBytes + 1), ListStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PreScanList(c.xml), c.status);
    // Each vector starts with one element, so a refusal that never touches it leaves size 1, while
    // an accepted list without entries leaves it empty.
    std::vector<FileEntry> files(1);
    std::vector<VersionEntry> versions(1);
    EXPECT_EQ(ParseFileList(c.xml, &files), c.status);
    EXPECT_EQ(ParseVersionList(c.xml, &versions), c.status);
    const size_t left = c.status == ListStatus::kOk ? 0 : 1;
    EXPECT_EQ(files.size(), left);
    EXPECT_EQ(versions.size(), left);
  }
}

}  // namespace
}  // namespace gamefix
