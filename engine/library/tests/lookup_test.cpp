/*
 * Tests how Lookup picks among library entries, and the identities given to known and unknown
 * plug-ins. PrecedenceLibrary builds six entries whose keys overlap on purpose. Each row of the
 * precedence table runs one PluginQuery through Lookup and checks both the winning entry's number
 * and the MatchKind that decided it. Unknown plug-ins must get new negative numbers, and this is
 * also checked with several threads asking at once.
 */
#include "engine/library/library_lookup.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "engine/library/tests/test_library.h"

namespace {

using namespace pluginlib;
using namespace pluginlib_test;

// Entries 2 and 6 share an MD5. The name abcdef.dll fits the patterns of entries 2, 3 and 5 but
// not entry 4, because its two '?' need exactly two units after 'ab' and abcdef has four.
Library PrecedenceLibrary() {
  Library lib;
  lib.entries.push_back(MakeEntry(1, 5, {ClsidKey(0xC1)}));
  lib.entries.push_back(MakeEntry(2, 4, {PatternKey("abcd*.dll"), Md5Key(0xA1)}));
  lib.entries.push_back(MakeEntry(3, 2, {PatternKey("ab*.dll")}));
  lib.entries.push_back(MakeEntry(4, 1, {PatternKey("ab??.dll")}));  // as specific as entry 3, later in the file
  lib.entries.push_back(MakeEntry(5, 5, {PatternKey("abcdef.dll"), ClsidKey(0xC2)}));
  lib.entries.push_back(MakeEntry(6, 3, {Md5Key(0xA1)}));  // same MD5 as entry 2, later in the file
  return lib;
}

TEST(LibraryLookup, PrecedenceClsidThenMd5ThenMostSpecificPatternThenFileOrder) {
  const Library lib = PrecedenceLibrary();
  const Bytes16 clsid1 = Filled(0xC1), clsidUnknown = Filled(0xCF), md5 = Filled(0xA1);
  struct Row {
    const char* what;
    const Bytes16* clsid;
    const Bytes16* md5;
    const char* path;
    int32_t number;  // 0: unknown
    MatchKind by;
  } rows[] = {
      {"CLSID beats MD5 and pattern", &clsid1, &md5, "C:\\x\\abcdef.dll", 1, MatchKind::kClsid},
      {"MD5 beats the most specific pattern", &clsidUnknown, &md5, "C:\\x\\abcdef.dll", 2, MatchKind::kMd5},
      {"most literal characters win", nullptr, nullptr, "C:\\x\\abcdef.dll", 5, MatchKind::kPattern},
      {"a longer pattern beats an earlier shorter one", nullptr, nullptr, "abcdzz.dll", 2, MatchKind::kPattern},
      {"equally specific: first in the file", nullptr, nullptr, "abxy.dll", 3, MatchKind::kPattern},
      {"only the shorter pattern fits", nullptr, nullptr, "abxyz.dll", 3, MatchKind::kPattern},
      {"case is ignored", nullptr, nullptr, "C:\\PROGRAM FILES\\X\\ABCDEF.DLL", 5, MatchKind::kPattern},
      {"a directory never matches", nullptr, nullptr, "C:\\abcdef.dll\\readme.txt", 0, MatchKind::kNone},
      {"a directory of a matching name is not the file", nullptr, nullptr, "D:\\ab12.dll\\zz.dll", 0,
       MatchKind::kNone},
      {"unknown CLSID, no path", &clsidUnknown, nullptr, nullptr, 0, MatchKind::kNone},
      {"nothing asked", nullptr, nullptr, nullptr, 0, MatchKind::kNone},
  };
  for (const Row& r : rows) {
    // The path string must stay alive until Lookup returns, because the query holds only its
    // address.
    String path = r.path ? U(r.path) : String();
    PluginQuery q;
    q.clsid = r.clsid;
    q.md5 = r.md5;
    q.path = r.path ? &path : nullptr;
    LookupResult found = Lookup(lib, q);
    EXPECT_EQ(found.entry ? found.entry->number : 0, r.number) << r.what;
    EXPECT_EQ(found.by, r.by) << r.what;
  }
}

TEST(LibraryLookup, KnownPluginKeepsItsNumberAndLevelUnknownGetsLevelThree) {
  const Library lib = PrecedenceLibrary();
  const Bytes16 clsid2 = Filled(0xC2);
  PluginQuery byClsid;
  byClsid.clsid = &clsid2;
  String path = U("abcdef.dll");
  PluginQuery byPattern;
  byPattern.path = &path;
  // One plug-in registered in two places: one identity.
  PluginIdentity a = IdentityOf(Lookup(lib, byClsid)), b = IdentityOf(Lookup(lib, byPattern));
  EXPECT_EQ(a.number, 5);
  EXPECT_EQ(a.level, 5u);
  EXPECT_EQ(b.number, a.number);

  const Bytes16 other = Filled(0x01);
  PluginQuery unknown;
  unknown.md5 = &other;
  // Two identical unknown queries each get a fresh number, so an unknown plug-in's number does not
  // come from its keys.
  PluginIdentity u1 = IdentityOf(Lookup(lib, unknown)), u2 = IdentityOf(Lookup(lib, unknown));
  EXPECT_EQ(u1.level, kUnknownLevel);
  EXPECT_LT(u1.number, 0);
  EXPECT_LT(u2.number, 0);
  EXPECT_NE(u1.number, u2.number);
}

// Twenty thousand numbers from four threads go into one set. Any repeated or non-negative value
// fails the test, so AllocateUnknownNumber must hand out distinct numbers when called
// concurrently.
TEST(LibraryLookup, UnknownNumbersAreNegativeAndUniqueAcrossThreads) {
  constexpr int kThreads = 4, kEach = 5000;
  std::vector<std::vector<int32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(AllocateUnknownNumber());
    });
  for (std::thread& t : threads) t.join();
  std::set<int32_t> seen;
  for (const auto& numbers : got)
    for (int32_t n : numbers) {
      EXPECT_LT(n, 0);
      EXPECT_TRUE(seen.insert(n).second) << "handed out twice: " << n;
    }
}

}  // namespace
