// Running out of memory: every allocation from the n-th on fails, for each n in turn. No exception may leave
// the library, each operation reports the failure, and the tree stays whole (the sanitizers see the rest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "support/json/tests/json_test_text.h"
#include "support/json/tmjson.h"

namespace {

long g_allocationsLeft = -1;  // -1: no limit
bool g_failed = false;

void* Allocate(std::size_t size) {
  if (g_allocationsLeft == 0) {
    g_failed = true;
    throw std::bad_alloc();
  }
  if (g_allocationsLeft > 0) --g_allocationsLeft;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Allows count more allocations, then fails every one until Unlimit.
void LimitAllocations(long count) {
  g_failed = false;
  g_allocationsLeft = count;
}

bool Unlimit() {
  g_allocationsLeft = -1;
  return g_failed;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace TmJson {
namespace {

const char16_t kText[] =
    u"{\"name\":\"\u4e2d\u6587 text long enough to need the heap\",\"list\":[1,[2,3],{\"k\":true}],"
    u"\"nested\":{\"a\":{\"b\":{\"c\":null}}},\"n\":-5}";

TEST(OutOfMemory, ParseFailsWithAnEmptyRoot) {
  Document reference;
  ASSERT_TRUE(reference.Parse(kText));
  const String expected = Compact(reference);
  for (long n = 0;; ++n) {
    Document doc;
    LimitAllocations(n);
    const bool parsed = doc.Parse(kText);
    if (!Unlimit()) {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(expected, Compact(doc));
      break;
    }
    SCOPED_TRACE(n);
    EXPECT_FALSE(parsed);
    EXPECT_EQ(kErrorOutOfMemory, doc.LastError().code);
    EXPECT_EQ(-1, doc.LastError().line);
    EXPECT_EQ(0, doc.Count());
  }
}

TEST(OutOfMemory, WriteFailsAndLeavesTheOutputAsItWas) {
  Document doc;
  ASSERT_TRUE(doc.Parse(kText));
  for (long n = 0;; ++n) {
    String out(u"kept");
    out.reserve(8);
    LimitAllocations(n);
    const bool written = doc.Write(out, n % 2 == 0);
    if (!Unlimit()) {
      EXPECT_TRUE(written);
      break;
    }
    SCOPED_TRACE(n);
    EXPECT_FALSE(written);
    EXPECT_EQ(String(u"kept"), out);
  }
}

TEST(OutOfMemory, BuildingFailsStepByStepAndKeepsTheTreeWhole) {
  for (long n = 0;; ++n) {
    Document doc;
    LimitAllocations(n);
    Handle r = doc.Member(u"r");
    const bool converted = r.Element(3).SetString("\xE4\xB8\xAD text long enough to need the heap");
    const bool resized = r.Resize(6);
    const bool named = doc.Member(u"s").SetString(u"another text long enough to need the heap");
    const bool failed = Unlimit();
    SCOPED_TRACE(n);
    // Whatever was built is a whole tree that writes and parses back.
    const String text = Compact(doc);
    Document again;
    ASSERT_TRUE(again.Parse(text.c_str())) << testing::PrintToString(text);
    EXPECT_EQ(text, Compact(again));
    if (!failed) {
      EXPECT_TRUE(converted && resized && named);
      EXPECT_EQ(6, r.Count());
      break;
    }
    EXPECT_FALSE(converted && resized && named);
  }
}

}  // namespace
}  // namespace TmJson
