// Parsing: accepted texts, error codes with their positions, the depth limit and parse-write-parse round trips.
#include <gtest/gtest.h>
#include <pthread.h>

#include "support/json/tests/json_test_text.h"
#include "support/json/tmjson.h"

namespace TmJson {
namespace {

String Repeat(const String& part, int32_t times) {
  String out;
  for (int32_t i = 0; i < times; ++i) out += part;
  return out;
}

// Objects nested levels deep, the root included: {"a":{"a":{}}} for 3.
String NestedObjects(int32_t levels) { return u"{" + Repeat(u"\"a\":{", levels - 1) + Repeat(u"}", levels); }

TEST(Parse, AcceptsValidTexts) {
  struct Row {
    const char16_t* text;
    const char16_t* compact;
  };
  const Row rows[] = {
      {u"{}", u"{}"},
      {u" \t\r\n{ \t\r\n} and text after the root", u"{}"},
      {u"{\r\n}", u"{}"},  // the pretty empty object
      {u"{\"a\":1}{\"b\":2}", u"{\"a\":1}"},
      {u"{ \"a\" : [ ] , \"b\" : [ 1 , 2 ] , \"c\" : { } }", u"{\"a\":[],\"b\":[1,2],\"c\":{}}"},
      {u"{\"a\":[true,false,null,\"s\",{\"x\":[]},[[]]]}", u"{\"a\":[true,false,null,\"s\",{\"x\":[]},[[]]]}"},
      {u"{\"b\":1,\"a\":2,\"b\":3}", u"{\"a\":2,\"b\":3}"},  // a repeated name replaces the earlier value
      // Numbers: a lone "-" is 0; digits wrap modulo 2^32; no leading-zero rule.
      {u"{\"a\":-}", u"{\"a\":0}"},
      {u"{\"a\":-2147483648}", u"{\"a\":-2147483648}"},
      {u"{\"a\":2147483647}", u"{\"a\":2147483647}"},
      {u"{\"a\":2147483648}", u"{\"a\":-2147483648}"},
      {u"{\"a\":4294967297}", u"{\"a\":1}"},
      {u"{\"a\":-4294967297}", u"{\"a\":-1}"},
      {u"{\"a\":99999999999999999999}", u"{\"a\":1661992959}"},
      {u"{\"a\":007}", u"{\"a\":7}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(String(row.text)));
    Document doc;
    ASSERT_TRUE(doc.Parse(row.text));
    EXPECT_EQ(kErrorNone, doc.LastError().code);
    EXPECT_EQ(-1, doc.LastError().line);
    EXPECT_EQ(-1, doc.LastError().column);
    EXPECT_EQ(String(row.compact), Compact(doc));
  }
}

TEST(Parse, DecodesStringEscapesAndKeepsRawCharacters) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00E9\\u4e2D\\uD83D\\ude00 \x01\t\x4e2d\"}"));
  const String* text = doc.Member(u"s").AsString();
  ASSERT_NE(nullptr, text);
  // Surrogate escapes stay separate code units; raw control characters are taken as they are.
  EXPECT_EQ(String(u"\"\\/\b\f\n\r\t\u00e9\u4e2d\xD83D\xDE00 \x01\t\x4e2d"), *text);
}

TEST(Parse, ReportsErrorCodeLineAndColumn) {
  struct Row {
    const char16_t* text;
    int32_t code;
    int32_t line;
    int32_t column;
  };
  const Row rows[] = {
      {u"", kErrorObjectExpected, 1, 1},
      {u"[1]", kErrorObjectExpected, 1, 1},  // the root must be an object
      {u"x{}", kErrorObjectExpected, 1, 1},
      {u"{", kErrorObjectExpected, 1, 1},  // an opening character as the last one counts as missing
      {u"  \r\n {", kErrorObjectExpected, 2, 2},
      {u"{\"", kErrorQuoteExpected, 1, 2},
      {u"{\"a\":\"", kErrorQuoteExpected, 1, 6},
      {u"{\"a\":[", kErrorArrayExpected, 1, 6},
      {u"{a:1}", kErrorQuoteExpected, 1, 2},
      {u"{\"a\":1,}", kErrorQuoteExpected, 1, 8},
      {u"{\"a\":\"abc", kErrorUnterminatedString, 1, 10},  // at the end of the text
      {u"{\"a\":-", kErrorMinusAtEnd, 1, 6},
      {u"{\"a\"", kErrorColonExpected, 1, 5},
      {u"{\"a\" 1}", kErrorColonExpected, 1, 6},
      {u"{\"a\":1.5}", kErrorSeparatorExpected, 1, 7},
      {u"{\"a\":1 \"b\":2}", kErrorSeparatorExpected, 1, 8},
      {u"{\"a\":1", kErrorSeparatorExpected, 1, 7},
      {u"{\"a\":[1 2]}", kErrorSeparatorExpected, 1, 9},
      {u"{\"a\":-x}", kErrorSeparatorExpected, 1, 7},     // "-" then a non-digit reads as 0
      {u"{\"a\":truex}", kErrorSeparatorExpected, 1, 10},  // words end without a look at what follows
      // Escapes: reported at the character after the backslash.
      {u"{\"a\":\"x\\q\"}", kErrorInvalidEscape, 1, 9},
      {u"{\"a\":\"\\u12\"}", kErrorInvalidEscape, 1, 8},
      {u"{\"a\":\"\\u00g0\"}", kErrorInvalidEscape, 1, 8},
      {u"{\"a\":\"\\u0000\"}", kErrorInvalidEscape, 1, 8},
      {u"{\"a\":\"\\u12", kErrorInvalidEscape, 1, 8},  // cut short by the end of the text
      {u"{\"a\":\"x\\", kErrorInvalidEscape, 1, 9},
      // No value: reported where the value starts.
      {u"{\"a\":tru}", kErrorNoValue, 1, 6},
      {u"{\"a\":Null}", kErrorNoValue, 1, 6},
      {u"{\"a\":falsy}", kErrorNoValue, 1, 6},
      {u"{\"a\":nul", kErrorNoValue, 1, 6},
      {u"{\"a\":}", kErrorNoValue, 1, 6},
      {u"{\"a\":", kErrorNoValue, 1, 6},
      {u"{\"a\":[1,]}", kErrorNoValue, 1, 9},
      {u"{\"a\":1,\n \"b\":x}", kErrorNoValue, 2, 6},
      {u"{\"a\":1,\r\n\"b\":\n\t\"c\\", kErrorInvalidEscape, 3, 5},
      // Only the first error counts: the deeper one, not the enclosing container's.
      {u"{\"a\":{\"b\":tru}}", kErrorNoValue, 1, 11},
      {u"{\"a\":[1,{\"b\":\"\\q\"}]}", kErrorInvalidEscape, 1, 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(String(row.text)));
    Document doc;
    EXPECT_FALSE(doc.Parse(row.text));
    EXPECT_EQ(row.code, doc.LastError().code);
    EXPECT_EQ(row.line, doc.LastError().line);
    EXPECT_EQ(row.column, doc.LastError().column);
    EXPECT_EQ(0, doc.Count());
  }
}

TEST(Parse, StartsEachParseAfresh) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":1,\"b\":2}"));
  // A failure empties the root even though members were read before it.
  EXPECT_FALSE(doc.Parse(u"{\"c\":3,\"d\":}"));
  EXPECT_EQ(0, doc.Count());
  EXPECT_EQ(String(u"{}"), Compact(doc));
  // A good parse after a bad one reports no error.
  ASSERT_TRUE(doc.Parse(u"{\"e\":5}"));
  EXPECT_EQ(kErrorNone, doc.LastError().code);
  EXPECT_EQ(-1, doc.LastError().line);
  EXPECT_EQ(-1, doc.LastError().column);
  EXPECT_EQ(String(u"{\"e\":5}"), Compact(doc));
  // A null text is an empty one.
  EXPECT_FALSE(doc.Parse(nullptr));
  EXPECT_EQ(kErrorObjectExpected, doc.LastError().code);
}

// Regression: the root was cleared before parsing, so a text held in the document itself was read after it
// had been freed.
TEST(Parse, AcceptsTextHeldInTheSameDocument) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"inner\":\"{\\\"x\\\":[1,2]}\"}"));
  const String* inner = doc.Member(u"inner").AsString();
  ASSERT_NE(nullptr, inner);
  ASSERT_TRUE(doc.Parse(inner->c_str()));
  EXPECT_EQ(String(u"{\"x\":[1,2]}"), Compact(doc));
  // Members of the new root name it as their container.
  doc.Member(u"x").SetLong(3);
  EXPECT_EQ(String(u"{\"x\":3}"), Compact(doc));
}

TEST(Parse, RefusesNestingPastTheLimit) {
  Document doc;
  const String deepest = NestedObjects(kMaxDepth);
  ASSERT_TRUE(doc.Parse(deepest.c_str()));
  EXPECT_EQ(deepest, Compact(doc));
  // The pretty text of the deepest tree parses back to the same tree.
  const String pretty = Pretty(doc);
  Document again;
  ASSERT_TRUE(again.Parse(pretty.c_str()));
  EXPECT_EQ(deepest, Compact(again));

  // One level more: error 9 at the too-deep "{", which stands at index 5 * kMaxDepth.
  const String tooDeep = NestedObjects(kMaxDepth + 1);
  EXPECT_FALSE(doc.Parse(tooDeep.c_str()));
  EXPECT_EQ(kErrorNoValue, doc.LastError().code);
  EXPECT_EQ(1, doc.LastError().line);
  EXPECT_EQ(5 * kMaxDepth + 1, doc.LastError().column);

  // Arrays count too: the root, then kMaxDepth - 1 arrays fit and one more does not.
  const String arrays = u"{\"a\":" + Repeat(u"[", kMaxDepth - 1) + Repeat(u"]", kMaxDepth - 1) + u"}";
  EXPECT_TRUE(doc.Parse(arrays.c_str()));
  const String moreArrays = u"{\"a\":" + Repeat(u"[", kMaxDepth) + Repeat(u"]", kMaxDepth) + u"}";
  EXPECT_FALSE(doc.Parse(moreArrays.c_str()));
  EXPECT_EQ(kErrorNoValue, doc.LastError().code);
  EXPECT_EQ(5 + kMaxDepth, doc.LastError().column);

  // Far past the limit the parser stops without exhausting the stack.
  const String hostile = u"{\"a\":" + Repeat(u"[", 1000000);
  EXPECT_FALSE(doc.Parse(hostile.c_str()));
  EXPECT_EQ(kErrorNoValue, doc.LastError().code);
}

void* ParseWriteAndDestroyDeepest(void* result) {
  const String text = NestedText(kMaxDepth);
  Document doc;
  String pretty;
  *static_cast<bool*>(result) = doc.Parse(text.c_str()) && doc.Write(pretty, true);
  return nullptr;
}

// The depth limit keeps the deepest tree within half of a 1 MiB stack, even with the sanitizers' larger frames.
TEST(Parse, DeepestTreeFitsHalfAOneMebibyteStack) {
  pthread_attr_t attributes;
  ASSERT_EQ(0, pthread_attr_init(&attributes));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 512 * 1024));
  bool done = false;
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attributes, ParseWriteAndDestroyDeepest, &done));
  ASSERT_EQ(0, pthread_join(thread, nullptr));
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(done);
}

TEST(Parse, WrittenTextParsesBackToTheSameTree) {
  const char16_t* texts[] = {
      u"{}",
      u"{\"k\":{}}",
      u"{\"a\":[],\"b\":[5],\"c\":[{}],\"d\":[[]],\"e\":[1,2,3]}",
      u"{\"n\":null,\"t\":true,\"f\":false,\"l\":-2147483648,\"m\":2147483647,\"z\":0}",
      u"{\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\\u00ff\\u0100\\u4e2d\\ud800 \x01\x7f\xe9\"}",
      u"{\"\\u00e9\\n\":{\"\":[{\"x\":[1,{\"y\":[\"a\",[true,[null]]]}]},{}]}}",
  };
  for (const char16_t* text : texts) {
    SCOPED_TRACE(testing::PrintToString(String(text)));
    Document doc;
    ASSERT_TRUE(doc.Parse(text));
    const String compact = Compact(doc);
    const String pretty = Pretty(doc);
    for (const String& written : {compact, pretty}) {
      Document again;
      ASSERT_TRUE(again.Parse(written.c_str())) << testing::PrintToString(written);
      EXPECT_EQ(compact, Compact(again));
      EXPECT_EQ(pretty, Pretty(again));
    }
  }
}

}  // namespace
}  // namespace TmJson
