// Writing: member order, escapes, numbers and the exact compact and pretty layouts.
#include <gtest/gtest.h>

#include "support/json/tmjson.h"

namespace TmJson {
namespace {

// Writes into a fresh string. A false return is reported here, and whatever text was produced is
// still returned for the comparison.
String Written(const Handle& handle, bool pretty, int32_t indent = 0, int32_t step = 2) {
  String out;
  EXPECT_TRUE(handle.Write(out, pretty, indent, step));
  return out;
}

TEST(Write, CompactObjectListsMembersInNameOrder) {
  Document doc;
  // Members are added as b then a but come out as a then b, because objects keep their members
  // sorted by name.
  doc.Member(u"b").SetLong(1);
  doc.Member(u"a").SetLong(2);
  EXPECT_EQ(String(u"{\"a\":2,\"b\":1}"), Written(doc, false));
}

TEST(Write, EscapesStrings) {
  struct Row {
    const char16_t* text;
    const char16_t* written;
  };
  const Row rows[] = {
      {u"/", u"\"\\/\""},
      {u"\u00e9", u"\"\\u00e9\""},
      {u"\u4e2d\u6587", u"\"\u4e2d\u6587\""},  // above 255: as it is
      {u"\b\t\n\f\r\"\\", u"\"\\b\\t\\n\\f\\r\\\"\\\\\""},
      {u"\x01\x1f\x7f\x80\xff", u"\"\\u0001\\u001f\\u007f\\u0080\\u00ff\""},
      {u" ~\x0100\xD800", u"\" ~\x0100\xD800\""},
      {u"", u"\"\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(String(row.text)));
    Document doc;
    Handle value = doc.Member(u"s");
    ASSERT_TRUE(value.SetString(row.text));
    EXPECT_EQ(String(row.written), Written(value, false));
    // Member names are escaped the same way.
    Document named;
    named.Member(row.text).SetNull();
    EXPECT_EQ(u"{" + String(row.written) + u":null}", Written(named, false));
  }
}

TEST(Write, WritesScalars) {
  Document doc;
  Handle value = doc.Member(u"v");
  const struct {
    int32_t number;
    const char16_t* written;
  } numbers[] = {{0, u"0"}, {-1, u"-1"}, {2147483647, u"2147483647"}, {-2147483647 - 1, u"-2147483648"}};
  for (const auto& row : numbers) {
    value.SetLong(row.number);
    EXPECT_EQ(String(row.written), Written(value, true));
  }
  // SetBool replaces the long and moves this handle to the new value, so the later calls still
  // reach member v.
  value.SetBool(true);
  EXPECT_EQ(String(u"true"), Written(value, false));
  value.SetBool(false);
  EXPECT_EQ(String(u"false"), Written(value, false));
  value.SetNull();
  EXPECT_EQ(String(u"null"), Written(value, false));
}

TEST(Write, PrettyLayout) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":{\"x\":1,\"y\":{}},\"b\":[1,[2],{}],\"c\":[5],\"d\":[],\"e\":[{\"k\":\"v\"}]}"));
  // An array holding only scalars stays on one line ([2], [5], []). An array that holds an object
  // or array breaks lines. An empty object still opens and closes on separate lines.
  const String expected =
      u"{\r\n"
      u"  \"a\" : {\r\n"
      u"    \"x\" : 1,\r\n"
      u"    \"y\" : {\r\n"
      u"    }\r\n"
      u"  },\r\n"
      u"  \"b\" : [\r\n"
      u"    1, \r\n"
      u"    [2], \r\n"
      u"    {\r\n"
      u"    }\r\n"
      u"  ],\r\n"
      u"  \"c\" : [5],\r\n"
      u"  \"d\" : [],\r\n"
      u"  \"e\" : [\r\n"
      u"    {\r\n"
      u"      \"k\" : \"v\"\r\n"
      u"    }\r\n"
      u"  ]\r\n"
      u"}";
  EXPECT_EQ(expected, Written(doc, true));
}

TEST(Write, PrettyLayoutFollowsIndentAndStep) {
  // With indent 1 and step 3, the opening brace gets no leading spaces, members sit at 4 spaces,
  // elements at 7, and the closing brace at 1.
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"o\":{\"a\":[1,2]}}"));
  // A sub-tree written from indent 1 with a step of 3.
  EXPECT_EQ(String(u"{\r\n"
                   u"    \"a\" : [\r\n"
                   u"       1, \r\n"
                   u"       2\r\n"
                   u"    ]\r\n"
                   u" }"),
            Written(doc.Member(u"o"), true, 1, 3));
  // Step 0 still breaks lines; an empty root is "{", CR LF, "}".
  EXPECT_EQ(String(u"{\r\n\"o\" : {\r\n\"a\" : [\r\n1, \r\n2\r\n]\r\n}\r\n}"), Written(doc, true, 0, 0));
  Document empty;
  EXPECT_EQ(String(u"{\r\n}"), Written(empty, true));
  EXPECT_EQ(String(u"{}"), Written(empty, false));
}

TEST(Write, AppendsAndFailsOnlyForTheNullHandle) {
  Document doc;
  // Element(1) turns the new null member into an array and grows it with a null at index 0, giving
  // [null,3].
  doc.Member(u"a").Element(1).SetLong(3);
  String out = u"x=";
  EXPECT_TRUE(doc.Write(out));
  EXPECT_EQ(String(u"x={\"a\":[null,3]}"), out);
  // A default Handle names nothing, so Write fails and leaves out as it was.
  EXPECT_FALSE(Handle().Write(out, true));
  EXPECT_EQ(String(u"x={\"a\":[null,3]}"), out);
}

}  // namespace
}  // namespace TmJson
