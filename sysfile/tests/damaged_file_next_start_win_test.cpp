// A damaged file whose target is held is put back at the next start of Windows: run in a throwaway prefix by
// damaged_file_next_start_test.sh, phase Schedule against the vendor server, then a restart, then phase Check.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/win/handle_win.h"
#include "sysfile/cache_files_win.h"
#include "sysfile/damaged_file_repair_win.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "sysfile/tests/replace_fixture_win.h"
#include "tests/win/file_tree_win.h"

namespace {

using namespace sysfile_test;

const wchar_t kFolder[] = L"C:\\filefix_nextstart";
const wchar_t kData[] = L"C:\\filefix_nextstart_data\\";
const char kDsound[] = "default/gdr/system32/dsound.dll";
const char kDamaged[] = "MZ damaged";

std::wstring Target() { return std::wstring(kFolder) + L"\\dsound.dll"; }

size_t g_starts = 0;
HRESULT CountStart(const std::wstring&) {
  ++g_starts;
  return S_OK;
}
void IgnoreReport(const wchar_t*) {}

TEST(FileFixNextStart, Schedule) {
  VendorFileServer server;
  ASSERT_FALSE(server.Host().empty()) << "run under tests/http/with-servers";
  sysfile::SetDataFolderForTesting(kData);
  CreateDirectoryW(kFolder, nullptr);
  CreateDirectoryW(std::wstring(kData).c_str(), nullptr);
  ASSERT_TRUE(test::WriteFileBytes(Target(), kDamaged));
  // Held without share-delete until this process ends: neither moved over nor renamed away now.
  RezIru::FileHandle hold(CreateFileW(Target().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  ASSERT_TRUE(hold);

  const sysfile::SystemFacts facts = PrefixFacts();
  sysfile::IndexedRepairSeams seams;
  seams.backup.dataFolder = kData;
  seams.report = IgnoreReport;
  seams.startProgram = CountStart;
  std::string log;
  const sysfile::DamagedFile file{Target(), Md5Of(FixtureBytes(facts, kDsound))};
  EXPECT_EQ(sysfile::RepairDamagedFile(facts, file, seams, &log), sysfile::FileRepairResult::kScheduled);
  EXPECT_EQ(test::ReadFileBytes(Target()), kDamaged);
  EXPECT_EQ(g_starts, 0u);
  sysfile::SetDataFolderForTesting(L"");
}

// After the restart.
TEST(FileFixNextStart, Check) {
  const std::string clean = FixtureBytes(PrefixFacts(), kDsound);
  ASSERT_FALSE(clean.empty());
  EXPECT_EQ(test::ReadFileBytes(Target()), clean);
  EXPECT_EQ(test::FileNamesIn(kFolder), std::vector<std::wstring>{L"dsound.dll"}) << "the stage was moved in";
  bool existed = false;
  EXPECT_TRUE(test::PendingRenames::Read(&existed).empty());
}

}  // namespace
