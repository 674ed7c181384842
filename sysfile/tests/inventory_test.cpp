// The update and release names a server answer is matched against.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sysfile/inventory.h"

namespace sysfile {
namespace {

// Each row gives a version, service pack and UI language, and the names expected from it. Pairs
// outside the table, such as 6.2 in language 1041 or version 10, give an empty system and language
// name. The service-pack name is always "sp" followed by the number, e.g. 12 gives "sp12".
TEST(InventoryNames, ReleaseNames) {
  struct Row {
    uint32_t major, minor, sp;
    uint16_t language;
    const wchar_t *os, *languageName, *servicePack;
  } rows[] = {
      {5, 1, 3, 2052, L"xp", L"chs", L"sp3"},   {5, 2, 2, 1033, L"2003", L"enu", L"sp2"},
      {6, 0, 0, 2052, L"vista", L"chs", L"sp0"}, {6, 1, 1, 1033, L"win7", L"enu", L"sp1"},
      {6, 2, 0, 1041, L"", L"", L"sp0"},         {5, 0, 4, 1028, L"", L"", L"sp4"},
      {10, 0, 12, 0, L"", L"", L"sp12"},
  };
  for (const Row& row : rows) {
    SystemFacts facts;
    facts.major = row.major;
    facts.minor = row.minor;
    facts.servicePackMajor = row.sp;
    facts.uiLanguage = row.language;
    SystemInventory inventory;
    inventory.updates.insert(L"kb1");
    // The filled inventory keeps the update already present ("kb1") and adds "default" beside it.
    FillInventoryNames(facts, &inventory);
    EXPECT_EQ(row.os, inventory.os);
    EXPECT_EQ(row.languageName, inventory.language);
    EXPECT_EQ(row.servicePack, inventory.servicePack);
    EXPECT_EQ((std::set<std::wstring>{L"default", L"kb1"}), inventory.updates);
  }
}

// A name from the updates key is only lower-cased, suffix included.
TEST(InventoryNames, UpdateNames) {
  EXPECT_EQ(L"kb2618444", UpdateNameFromUpdatesKey(L"KB2618444"));
  EXPECT_EQ(L"kb2618444-v2", UpdateNameFromUpdatesKey(L"KB2618444-v2"));
  struct Row {
    const wchar_t* package;
    const wchar_t* update;
  } rows[] = {
      {L"Package_for_KB2618444~31bf3856ad364e35~amd64~~6.1.1.0", L"package_for_kb2618444"},
      {L"Microsoft-Windows-Foundation-Package~31bf3856ad364e35~amd64~~6.1.7601.17514",
       L"microsoft-windows-foundation-package"},
      {L"Package_for_KB2618444", L""},  // without '~': no update
      {L"~31bf3856ad364e35", L""},
      {L"A~B~C", L"a"},
  };
  // A CBS package yields the lower-cased text before its first '~', e.g. "A~B~C" gives "a". A name
  // without '~', or one that starts with '~', yields no update.
  for (const Row& row : rows) EXPECT_EQ(row.update, UpdateNameFromCbsPackage(row.package));
  for (const wchar_t* good : {L"default", L"kb2618444", L"package_for_kb2618444", L"a-b_9"}) {
    EXPECT_TRUE(IsUpdateName(good));
  }
  // Upper case, '.', space, '>', non-ASCII letters and the empty string are all refused.
  for (const wchar_t* bad : {L"", L"KB2618444", L"kb.1", L"kb 1", L"kb>1", L"\u00e9"}) EXPECT_FALSE(IsUpdateName(bad));
  // Only the four lower-case branch names pass; "GDR" and "gdr2" are refused.
  for (const wchar_t* good : {L"gdr", L"rtm", L"qfe", L"ldr"}) EXPECT_TRUE(IsBranchName(good));
  for (const wchar_t* bad : {L"", L"GDR", L"gdr2", L"sp3"}) EXPECT_FALSE(IsBranchName(bad));
}

}  // namespace
}  // namespace sysfile
