// Handles: reading without kind checks, converting on write, element places, iteration and the depth limit.
#include <gtest/gtest.h>

#include <vector>

#include "support/json/tests/json_test_text.h"
#include "support/json/tmjson.h"

namespace TmJson {
namespace {

TEST(Handle, ReadsEveryKindWithoutChecks) {
  Document doc;
  // Eight members, one for each kind plus an empty string, so that every accessor is tried on
  // every kind.
  ASSERT_TRUE(doc.Parse(u"{\"s\":\"x\",\"e\":\"\",\"n\":-5,\"t\":true,\"f\":false,\"z\":null,"
                        u"\"o\":{\"k\":1,\"l\":2},\"a\":[1,2,3]}"));
  // Expected results of each accessor for one member: number, flag and count keep the defaults a
  // read gives when the member is of another kind.
  struct Row {
    const char16_t* name;
    const char16_t* string;  // null: AsString gives no string
    int32_t number;
    bool flag;
    int32_t kind;
    bool isNull;
    int32_t count;
  };
  const Row rows[] = {
      {u"s", u"x", 0, false, kKindString, false, 0},
      {u"e", u"", 0, false, kKindString, false, 0},  // an empty string is still a string
      {u"n", nullptr, -5, false, kKindLong, false, 0},
      {u"t", nullptr, 0, true, kKindBool, false, 0},
      {u"f", nullptr, 0, false, kKindBool, false, 0},
      {u"z", nullptr, 0, false, kKindNull, true, 0},
      {u"o", nullptr, 0, false, kKindObject, false, 2},
      {u"a", nullptr, 0, false, kKindArray, false, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(String(row.name)));
    ASSERT_TRUE(doc.HasMember(row.name));
    Handle value = doc.Member(row.name);
    if (row.string == nullptr) {
      EXPECT_EQ(nullptr, value.AsString());
    } else {
      ASSERT_NE(nullptr, value.AsString());
      EXPECT_EQ(String(row.string), *value.AsString());
    }
    EXPECT_EQ(row.number, value.AsLong());
    EXPECT_EQ(row.flag, value.AsBool());
    EXPECT_EQ(row.kind, value.Kind());
    EXPECT_EQ(row.isNull, value.IsNull());
    EXPECT_EQ(row.count, value.Count());
  }
  // Reading changed nothing.
  EXPECT_EQ(8, doc.Count());
  EXPECT_EQ(2, doc.Member(u"a").Element(1).AsLong());
}

// A default handle names no value: each read gives its default, each navigation gives another such
// handle, and each change is refused.
TEST(Handle, NullHandleIsSafeAndStaysNull) {
  Handle none;
  EXPECT_TRUE(none.Member(u"a").Kind() == kKindNone);
  EXPECT_TRUE(none.Element(0).Kind() == kKindNone);
  EXPECT_EQ(nullptr, none.AsString());
  EXPECT_EQ(0, none.AsLong());
  EXPECT_FALSE(none.AsBool());
  EXPECT_EQ(kKindNone, none.Kind());
  // IsNull is true for a handle naming nothing as well as for a null value.
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(0, none.Count());
  EXPECT_FALSE(none.HasMember(u"a"));
  EXPECT_FALSE(none.RemoveMember(u"a"));
  EXPECT_FALSE(none.RemoveElement(0));
  EXPECT_FALSE(none.Resize(2));
  EXPECT_FALSE(none.SetNull());
  EXPECT_FALSE(none.SetBool(true));
  EXPECT_FALSE(none.SetLong(1));
  EXPECT_FALSE(none.SetString(u"x"));
  EXPECT_FALSE(none.SetString("x"));
  EXPECT_EQ(kKindNone, none.FirstMember().Kind());
  EXPECT_EQ(kKindNone, none.NextMember().Kind());
  EXPECT_EQ(nullptr, none.MemberName());
  EXPECT_EQ(kKindNone, none.Kind());
}

// The root refuses scalar setters and Resize, and Element on it gives no value instead of turning
// it into an array.
TEST(Handle, RootStaysAnObject) {
  Document doc;
  doc.Member(u"a").SetLong(1);
  EXPECT_FALSE(doc.SetLong(5));
  EXPECT_FALSE(doc.SetNull());
  EXPECT_FALSE(doc.SetString(u"x"));
  EXPECT_EQ(kKindNone, doc.Element(0).Kind());
  EXPECT_FALSE(doc.Resize(0));
  EXPECT_EQ(kKindObject, doc.Kind());
  EXPECT_EQ(String(u"{\"a\":1}"), Compact(doc));
}

TEST(Handle, MemberAddsAMissingNullMember) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"x\":1}"));
  Handle i = doc.Member(u"i");
  EXPECT_EQ(kKindNull, i.Kind());
  EXPECT_TRUE(doc.HasMember(u"i"));
  // Members are written in name order, not insertion order, so the added i comes before x.
  EXPECT_EQ(String(u"{\"i\":null,\"x\":1}"), Compact(doc));
}

// Navigating past a scalar turns it into the container the call needs: element 1 (the 2) becomes
// an object, and the string b becomes an array padded with nulls up to index 2.
TEST(Handle, ConvertingKeepsThePlaceInTheContainer) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":[1,2,3],\"b\":\"s\"}"));
  doc.Member(u"a").Element(1).Member(u"k").SetBool(true);
  doc.Member(u"b").Element(2).SetString("z");
  doc.Member(u"a").Element(0).SetString(u"first");
  EXPECT_EQ(String(u"{\"a\":[\"first\",{\"k\":true},3],\"b\":[null,null,\"z\"]}"), Compact(doc));
}

TEST(Handle, ElementRefusesNegativeIndicesAndGrowsPastTheEnd) {
  Document doc;
  Handle value = doc.Member(u"v");
  value.SetLong(7);
  EXPECT_EQ(kKindNone, value.Element(-1).Kind());
  EXPECT_EQ(7, value.AsLong());  // a refused index converts nothing
  Handle array = doc.Member(u"a");
  array.Element(0).SetLong(1);
  // Asking for index 3 of a one-element array grows it to four elements, the new ones null.
  EXPECT_EQ(kKindNull, array.Element(3).Kind());
  EXPECT_EQ(4, array.Count());
  EXPECT_EQ(kKindNull, array.Element(2).Kind());
  EXPECT_EQ(String(u"[1,null,null,null]"), Compact(array));
}

// Regression: a handle kept naming the value it had just replaced, so building through one handle read freed
// memory.
TEST(Handle, FollowsTheValueItReplaced) {
  Document doc;
  Handle r = doc.Member(u"r");
  // r starts as null; this Member call replaces it with an object, and the next call must reach
  // that object through the same handle.
  r.Member(u"a");
  r.Member(u"b").SetLong(2);
  EXPECT_EQ(kKindObject, r.Kind());
  EXPECT_EQ(String(u"{\"r\":{\"a\":null,\"b\":2}}"), Compact(doc));

  Handle v = doc.Member(u"v");
  v.SetLong(1);
  v.SetString(u"x");
  ASSERT_NE(nullptr, v.AsString());
  EXPECT_EQ(String(u"x"), *v.AsString());
  // Element(1) on the string makes an array of two nulls; element 0 then becomes false, and
  // SetNull replaces the whole array.
  v.Element(1);
  v.Element(0).SetBool(false);
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(String(u"{\"r\":{\"a\":null,\"b\":2},\"v\":null}"), Compact(doc));
}

TEST(Handle, TakesNamesAndTextsFromTheValueItReplaces) {
  Document doc;
  Handle h = doc.Member(u"k");
  h.SetString(u"a name long enough to live on the heap");
  // The new member's name is the string this very value holds; the expected text shows the name
  // intact after the string was replaced by an object.
  h.Member(h.AsString()->c_str());
  Handle s = doc.Member(u"s");
  s.SetString(u"a text long enough to live on the heap");
  // Likewise the new text is read from the string it replaces.
  s.SetString(s.AsString()->c_str());
  EXPECT_EQ(String(u"{\"k\":{\"a name long enough to live on the heap\":null},"
                   u"\"s\":\"a text long enough to live on the heap\"}"),
            Compact(doc));
}

TEST(Handle, SettingTheSameKindKeepsTheValue) {
  Document doc;
  Handle a = doc.Member(u"n");
  a.SetLong(1);
  // A copy of the handle names the same value, so it sees each later change made through a while
  // the kind stays the same.
  const Handle copy = a;
  a.SetLong(2);
  EXPECT_EQ(2, copy.AsLong());
  a.SetString(u"s");
  const Handle stringCopy = a;
  a.SetString("t");
  ASSERT_NE(nullptr, stringCopy.AsString());
  EXPECT_EQ(String(u"t"), *stringCopy.AsString());
  a.SetBool(true);
  const Handle boolCopy = a;
  a.SetBool(false);
  EXPECT_EQ(kKindBool, boolCopy.Kind());
  EXPECT_FALSE(boolCopy.AsBool());
}

// Regression: indices recorded in elements did not follow removals, so replacing a later element wrote to a
// wrong slot.
TEST(Handle, ElementPlacesFollowRemoveAndResize) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":[1,2,3,4]}"));
  Handle array = doc.Member(u"a");
  // Index 4 is one past the last of four elements and -1 is negative: both removals are refused.
  EXPECT_FALSE(array.RemoveElement(4));
  EXPECT_FALSE(array.RemoveElement(-1));
  ASSERT_TRUE(array.RemoveElement(0));
  Handle last = array.Element(2);  // the 4
  last.SetString(u"four");
  // After removing index 0 the former second element (2) is at index 0 and becomes an object.
  array.Element(0).Member(u"was2");
  EXPECT_EQ(String(u"[{\"was2\":null},3,\"four\"]"), Compact(array));

  ASSERT_TRUE(array.Resize(1));
  // Shrinking to one element and growing back to three adds nulls at indices 1 and 2, which the
  // later handles then fill.
  ASSERT_TRUE(array.Resize(3));
  EXPECT_EQ(3, array.Count());
  Handle grown = array.Element(2);
  grown.SetLong(9);
  array.Element(1).SetLong(8);
  EXPECT_EQ(String(u"[{\"was2\":null},8,9]"), Compact(array));
  EXPECT_FALSE(array.Resize(-1));
  ASSERT_TRUE(array.Resize(0));
  EXPECT_EQ(String(u"[]"), Compact(array));
  // Member creates s as null; Resize on it fails and does not turn it into an array.
  EXPECT_FALSE(doc.Member(u"s").Resize(2));  // arrays only
  EXPECT_TRUE(doc.Member(u"s").IsNull());
}

TEST(Handle, RemovesMembers) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":{\"x\":1},\"b\":2}"));
  EXPECT_FALSE(doc.RemoveMember(u"c"));
  // RemoveMember on a number is refused rather than turning it into an object.
  EXPECT_FALSE(doc.Member(u"b").RemoveMember(u"b"));
  EXPECT_TRUE(doc.RemoveMember(u"a"));
  EXPECT_FALSE(doc.HasMember(u"a"));
  EXPECT_EQ(String(u"{\"b\":2}"), Compact(doc));
}

TEST(Handle, IteratesMembersInCodeUnitOrder) {
  Document doc;
  // Plain code unit order: upper case first, and a surrogate (D83D) before U+FF01.
  const char16_t* names[] = {u"b", u"\xFF01", u"B", u"\xD83D\xDE00", u"ab", u"\u00e9", u"a", u"\u4e2d", u""};
  // Each value is its own name, so the loop can check that name and value stay paired.
  for (const char16_t* name : names) doc.Member(name).SetString(name);
  std::vector<String> seen;
  // The walk ends when NextMember gives a handle of kind none.
  for (Handle m = doc.FirstMember(); m.Kind() != kKindNone; m = m.NextMember()) {
    ASSERT_NE(nullptr, m.MemberName());
    ASSERT_NE(nullptr, m.AsString());
    EXPECT_EQ(*m.MemberName(), *m.AsString());
    seen.push_back(*m.MemberName());
  }
  const std::vector<String> expected = {u"", u"B", u"a", u"ab", u"b", u"\u00e9", u"\u4e2d", u"\xD83D\xDE00",
                                        u"\xFF01"};
  EXPECT_EQ(expected, seen);
  EXPECT_EQ(nullptr, doc.MemberName());
  // This turns b from a string into an array with one null element.
  doc.Member(u"b").Element(0);
  EXPECT_EQ(nullptr, doc.Member(u"b").Element(0).MemberName());  // an element has no name
  // NextMember from an element gives no value, since an element is not a member.
  EXPECT_EQ(kKindNone, doc.Member(u"b").Element(0).NextMember().Kind());
  Document empty;
  EXPECT_EQ(kKindNone, empty.FirstMember().Kind());
}

TEST(Handle, ConvertsUtf8Strings) {
  struct Row {
    const char* utf8;
    const char16_t* expected;
  };
  const Row rows[] = {
      {"", u""},
      {"plain", u"plain"},
      {"\xE4\xB8\xAD\xE6\x96\x87\xC3\xA9", u"\u4e2d\u6587\u00e9"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xEF\xBF\xBF", u"\xFFFF"},
      // Each ill-formed part becomes one U+FFFD.
      {"a\x80" "b", u"a\xFFFD" "b"},
      {"\xC0\xAF", u"\xFFFD\xFFFD"},              // overlong
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},   // encoded surrogate
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // past U+10FFFF
      {"\xE4\xB8" "x", u"\xFFFDx"},              // cut short
      {"\xE4\xB8", u"\xFFFD"},                   // cut short by the end
      {"\xF8\x88\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
  };
  Document doc;
  Handle value = doc.Member(u"s");
  // One handle is reused: each SetString replaces the previous row's text.
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.utf8)));
    ASSERT_TRUE(value.SetString(row.utf8));
    ASSERT_NE(nullptr, value.AsString());
    EXPECT_EQ(String(row.expected), *value.AsString());
  }
}

TEST(Handle, RefusesToBuildPastTheDepthLimit) {
  Document doc;
  Handle h = doc;
  // The root is level 1, so kMaxDepth - 1 steps reach a null at level kMaxDepth.
  for (int32_t level = 2; level <= kMaxDepth; ++level) {
    h = h.Member(u"a");
    ASSERT_EQ(kKindNull, h.Kind());
  }
  // h names a null at level kMaxDepth: it may still become a container, but its members may not.
  Handle leaf = h.Member(u"x");
  ASSERT_EQ(kKindNull, leaf.Kind());
  EXPECT_EQ(kKindObject, h.Kind());
  // leaf sits at level kMaxDepth + 1, so turning it into an object or array is refused and it
  // stays null.
  EXPECT_EQ(kKindNone, leaf.Member(u"y").Kind());
  EXPECT_EQ(kKindNone, leaf.Element(0).Kind());
  EXPECT_TRUE(leaf.IsNull());
  EXPECT_TRUE(leaf.SetLong(3));  // scalars are fine at any level

  String text;
  // The full-depth tree, written pretty, must parse back: the parser accepts the same depth the
  // builder allows.
  ASSERT_TRUE(doc.Write(text, true));
  Document again;
  ASSERT_TRUE(again.Parse(text.c_str()));
  EXPECT_EQ(Compact(doc), Compact(again));
}

}  // namespace
}  // namespace TmJson
