// The installed updates as the registry lists them (in the 64-bit view, where the 32-bit build on a 64-bit
// Windows would otherwise miss them), and the system's signature test where Wine gives a real verdict.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "sysfile/signature_test_win.h"
#include "sysfile/system_inventory_win.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

using namespace sysfile_test;

TEST(CollectInventory, ReadsTheUpdatesOfThisReleaseFromThe64BitView) {
  const sysfile::SystemFacts facts = PrefixFacts();
  ASSERT_TRUE(facts.major == 5 || facts.major == 6) << facts.major;
  const std::wstring updates = std::wstring(sysfile::kUpdatesKey) + L"\\";
  const std::wstring packages = std::wstring(sysfile::kCbsPackagesKey) + L"\\";
  const struct {
    uint32_t major;
    std::wstring key;       // seeded below HKEY_LOCAL_MACHINE
    const wchar_t* name;    // a name it might add
    bool added;
  } rows[] = {
      {5, updates + L"Windows XP\\SP4\\KB2618444", L"kb2618444", true},
      {5, updates + L"Windows XP\\SP3\\KB955759-v2", L"kb955759-v2", true},
      {5, updates + L"Windows XP\\SP9", L"sp9", false},                 // two levels: no update
      {5, updates + L"Windows XP\\SP4\\KB1\\Filelist", L"filelist", false},  // only the third level counts
      {6, packages + L"Package_for_KB2618444~31bf3856ad364e35~amd64~~6.1.1.0", L"package_for_kb2618444", true},
      {6, packages + L"Microsoft-Windows-IE~31bf3856ad364e35~amd64~~8.0", L"microsoft-windows-ie", true},
      {6, packages + L"NoTildeHere", L"notildehere", false},
  };
  std::vector<std::unique_ptr<SeededKey>> seeded;
  for (const auto& row : rows) {
    if (row.major != facts.major) continue;
    seeded.emplace_back(new SeededKey(row.key));
    ASSERT_TRUE(seeded.back()->Made());
  }
  sysfile::SystemInventory inventory;
  inventory.updates.insert(L"left over");
  ASSERT_TRUE(sysfile::CollectInventory(facts, &inventory));
  for (const auto& row : rows) {
    if (row.major != facts.major) continue;
    EXPECT_EQ(inventory.updates.count(row.name), row.added ? 1u : 0u) << std::string(row.key.begin(), row.key.end());
  }
  EXPECT_EQ(inventory.updates.count(L"default"), 1u);
  EXPECT_EQ(inventory.updates.count(L"left over"), 0u) << "filled anew";
  EXPECT_EQ(inventory.os, facts.major == 5 ? L"xp" : L"win7");
  EXPECT_FALSE(inventory.servicePack.empty());

  sysfile::SystemFacts unknown;
  EXPECT_FALSE(sysfile::CollectInventory(unknown, &inventory)) << "no Windows version";
}

// Wine answers state action 3 with success for any path; the verify-then-close pair gives its real verdict:
// neither an unsigned file nor a missing one is signed.
TEST(SystemSignatureTest, RefusesUnsignedAndMissingFiles) {
  wchar_t own[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);  // this test program: a PE without a signature
  ASSERT_GT(n, 0u);
  test::ScratchFolder scratch(L"tessaro_sig_");
  for (const std::wstring& path : {std::wstring(own, n), scratch.Path(L"missing.dll")}) {
    EXPECT_FALSE(sysfile::SystemSignatureTest().IsSigned(path)) << std::string(path.begin(), path.end());
  }
}

}  // namespace
