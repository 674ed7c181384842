// The browser file repair on scratch files, against the vendor server on loopback (tests/http/with-servers)
// and the fixture sets it publishes: backups and their journal, the protected replacement with its dllcache copy
// and the file-protection exception, one file repaired or refused, and the systems the repair leaves alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/cache_files_win.h"
#include "sysfile/name_lists.h"
#include "sysfile/system_file_repair_win.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "tests/win/file_tree_win.h"
#include "tests/win/text_forms_win.h"
#include "tests/win/unix_link_win.h"

namespace {

namespace servers = RezIru::testing_servers;
using namespace sysfile_test;

const char kDefaultRow[] = "default/gdr/system32/wininet.dll";
const char kKbRow[] = "kb2618444/gdr/system32/wininet.dll";  // a newer build; its update is not installed here

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using test::Utf8;
std::vector<std::string> Lines(const std::string& text) { return test::CrLfLines(text); }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) fields.push_back(line.substr(at, tab - at));
  fields.push_back(line.substr(at));
  return fields;
}

std::vector<std::wstring> g_reports;
void RecordReport(const wchar_t* text) { g_reports.push_back(text); }

// Wine's ordinal 5 does nothing observable: the calls are recorded here.
struct ExceptionCall {
  bool reservedNull;
  std::wstring path;
  DWORD flags;
};
std::vector<ExceptionCall> g_exceptions;
DWORD WINAPI RecordException(void* reserved, const wchar_t* path, DWORD flags) {
  g_exceptions.push_back({reserved == nullptr, path, flags});
  return 0;
}

class RepairTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_server.Host().empty()) << "run under tests/http/with-servers";
    m_facts = PrefixFacts();
    // The system this build repairs (repair_gate.h): the i686 build's premise is 32-bit Windows even when
    // this prefix runs it under WOW64.
    m_facts.os64 = RezIru::ThisBuildArch() == RezIru::BuildArch::kX64;
    m_facts.systemFolder = m_disk.Folder();
    ASSERT_FALSE(FixtureBytes(m_facts, kDefaultRow).empty()) << Narrow(FixtureFile(m_facts, kDefaultRow));
    sysfile::SetDataFolderForTesting(Data());
    m_seams.signatureTest = &m_signature;
    m_seams.readVersion = ReadVersionFromBytes;
    m_seams.report = RecordReport;
    m_seams.backup.dataFolder = Data();
    g_reports.clear();
    g_exceptions.clear();
  }
  void TearDown() override {
    sysfile::SetDataFolderForTesting(L"");
  }

  std::wstring Data() const { return m_data.Folder() + L"\\"; }
  std::wstring BackupRoot() const { return Data() + L"vorna_systemfile_back\\"; }
  // Where the backup of a file in folder lies: the folder without its ':'.
  std::wstring BackupFolderOf(std::wstring folder) const {
    folder.erase(1, 1);  // "C:\..." -> "C\..."
    return BackupRoot() + folder + L"\\";
  }
  std::string Journal() const { return Bytes(BackupRoot() + L"journal.txt"); }
  std::wstring Target() const { return m_disk.Path(L"wininet.dll"); }
  std::unique_ptr<sysfile::SystemFileRepairContext> NewContext() const {
    return std::unique_ptr<sysfile::SystemFileRepairContext>(new sysfile::SystemFileRepairContext(m_facts, m_seams));
  }

  VendorFileServer m_server;  // the file server while the test runs
  sysfile::SystemFacts m_facts;
  FakeSignature m_signature;
  sysfile::RepairSeams m_seams;
  servers::ScratchFolder m_disk{L"tessaro_repairdisk_"};
  servers::ScratchFolder m_data{L"tessaro_repairdata_"};
};

// A second different copy keeps the first under its name and takes the next number; equal bytes (under any of
// the names) add nothing; every new copy has its journal line; a missing file needs none.
TEST_F(RepairTest, BackupsAreNeverOverwrittenAndEachNewOneIsJournalled) {
  const std::wstring file = m_disk.Path(L"msvcrt.dll");
  const std::wstring folder = BackupFolderOf(m_disk.Folder());
  const struct {
    const char* bytes;
    const wchar_t* backupName;  // where its copy is found
    size_t journalLines;
  } rows[] = {
      {"first", L"msvcrt.dll", 1},
      {"first", L"msvcrt.dll", 1},      // equal: nothing new
      {"second", L"msvcrt.dll.1", 2},   // different: numbered, the first stays
      {"third", L"msvcrt.dll.2", 3},
      {"second", L"msvcrt.dll.1", 3},   // equal to a numbered one
      {"first", L"msvcrt.dll", 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    ASSERT_TRUE(servers::WriteFileBytes(file, row.bytes));
    std::wstring backup;
    ASSERT_EQ(sysfile::BackupSystemFile(file, m_seams.backup, &backup), S_OK);
    EXPECT_EQ(backup, folder + row.backupName);
    EXPECT_EQ(Bytes(backup), row.bytes);
    EXPECT_EQ(Lines(Journal()).size(), row.journalLines);
  }
  EXPECT_EQ(Bytes(folder + L"msvcrt.dll"), "first");
  EXPECT_EQ(test::FileNamesIn(folder).size(), 3u);

  // The journal: local time, the original, the copy, the copy's MD5 (UTF-8, tab-separated).
  const std::vector<std::string> lines = Lines(Journal());
  ASSERT_EQ(lines.size(), 3u);
  const char* const contents[] = {"first", "second", "third"};
  const wchar_t* const names[] = {L"msvcrt.dll", L"msvcrt.dll.1", L"msvcrt.dll.2"};
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), 4u) << lines[i];
    SYSTEMTIME now;
    GetLocalTime(&now);
    char year[8];
    snprintf(year, sizeof year, "%04u-", now.wYear);
    EXPECT_EQ(fields[0].size(), 19u);
    EXPECT_EQ(fields[0].substr(0, 5), year);
    EXPECT_EQ(fields[1], Utf8(file));
    EXPECT_EQ(fields[2], Utf8(folder + names[i]));
    EXPECT_EQ(fields[3], Narrow(Md5Of(contents[i])));
  }

  // Nothing there: nothing to keep, no folder made for it.
  const std::wstring missing = m_disk.Path(L"gone\\absent.dll");
  EXPECT_EQ(sysfile::BackupSystemFile(missing, m_seams.backup), S_FALSE);
  EXPECT_EQ(GetFileAttributesW((folder + L"gone").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Lines(Journal()).size(), 3u);
}

// A link an ordinary user planted in the backup tree (at its root or at a lower level) is never written through.
TEST_F(RepairTest, BackupThroughALinkFails) {
  const std::wstring file = m_disk.Path(L"msvcrt.dll");
  ASSERT_TRUE(servers::WriteFileBytes(file, "bytes"));
  const std::wstring lower = BackupFolderOf(m_disk.Folder());
  const std::wstring links[] = {BackupRoot().substr(0, BackupRoot().size() - 1), lower.substr(0, lower.size() - 1)};
  for (const std::wstring& link : links) {
    SCOPED_TRACE(Narrow(link));
    servers::ScratchFolder elsewhere(L"tessaro_linked_");
    if (link != links[0]) {
      ASSERT_EQ(sysfile::BackupSystemFile(file, m_seams.backup), S_OK);  // the levels above the link
    }
    test::RemoveTree(link);
    test::UnixLink planted(elsewhere.Folder(), link);
    ASSERT_TRUE(planted.Made());
    EXPECT_EQ(sysfile::BackupSystemFile(file, m_seams.backup), RezIru::kLinkInPlace);
    EXPECT_TRUE(test::FileNamesIn(elsewhere.Folder()).empty()) << "nothing written where the link points";
  }
}

// Windows File Protection keeps a copy in dllcache: it is backed up and replaced first, and below version 6
// each replacement is preceded by the exception, called as (NULL, path, -1).
TEST_F(RepairTest, ProtectedReplacementTakesTheDllcacheCopyFirst) {
  const std::string clean = FixtureBytes(m_facts, kDefaultRow);
  const std::string md5 = Narrow(Md5Of(clean));
  const std::wstring cleanCopy = m_data.Path(L"clean.bin");
  const std::wstring cache = m_disk.Path(L"dllcache\\wininet.dll");
  const struct {
    uint32_t major;
    bool withCache;
    std::vector<std::wstring> excepted;
  } rows[] = {
      {5, true, {cache, Target()}},
      {5, false, {Target()}},
      {6, true, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.major * 10 + row.withCache);
    g_exceptions.clear();
    test::RemoveTree(m_disk.Path(L"dllcache"));
    test::RemoveTree(BackupRoot().substr(0, BackupRoot().size() - 1));
    ASSERT_TRUE(servers::WriteFileBytes(cleanCopy, clean));
    ASSERT_TRUE(servers::WriteFileBytes(Target(), "damaged target"));
    if (row.withCache) {
      ASSERT_TRUE(CreateDirectoryW(m_disk.Path(L"dllcache").c_str(), nullptr));
      ASSERT_TRUE(servers::WriteFileBytes(cache, "damaged cache"));
    }
    m_facts.major = row.major;
    auto context = NewContext();
    context->sfc.UseForTesting(RecordException);

    EXPECT_EQ(sysfile::ReplaceProtectedFile(*context, cleanCopy, Target(), md5), S_OK);
    EXPECT_TRUE(Bytes(Target()) == clean);
    ASSERT_EQ(g_exceptions.size(), row.excepted.size());
    for (size_t i = 0; i < row.excepted.size(); ++i) {
      EXPECT_EQ(g_exceptions[i].path, row.excepted[i]);
      EXPECT_TRUE(g_exceptions[i].reservedNull);
      EXPECT_EQ(g_exceptions[i].flags, 0xFFFFFFFFu);
    }
    if (row.withCache) {
      EXPECT_TRUE(Bytes(cache) == clean);
      EXPECT_EQ(Bytes(BackupFolderOf(m_disk.Path(L"dllcache")) + L"wininet.dll"), "damaged cache");
    }
    EXPECT_TRUE(Bytes(cleanCopy) == clean) << "the clean copy is the caller's to delete";
  }
}

// A dllcache copy whose backup fails is left alone; the target is replaced all the same.
TEST_F(RepairTest, DllcacheCopyWithoutBackupIsLeftAlone) {
  const std::string clean = FixtureBytes(m_facts, kDefaultRow);
  const std::wstring cleanCopy = m_data.Path(L"clean.bin");
  const std::wstring cache = m_disk.Path(L"dllcache\\wininet.dll");
  ASSERT_TRUE(servers::WriteFileBytes(cleanCopy, clean));
  ASSERT_TRUE(servers::WriteFileBytes(Target(), "damaged target"));
  ASSERT_TRUE(CreateDirectoryW(m_disk.Path(L"dllcache").c_str(), nullptr));
  ASSERT_TRUE(servers::WriteFileBytes(cache, "damaged cache"));
  // The backup tree's levels down to the disk folder, then a link where the dllcache level would be.
  ASSERT_EQ(sysfile::BackupSystemFile(Target(), m_seams.backup), S_OK);
  servers::ScratchFolder elsewhere(L"tessaro_linked_");
  const std::wstring cacheLevel = BackupFolderOf(m_disk.Path(L"dllcache"));
  test::UnixLink planted(elsewhere.Folder(), cacheLevel.substr(0, cacheLevel.size() - 1));
  ASSERT_TRUE(planted.Made());
  m_facts.major = 5;
  auto context = NewContext();
  context->sfc.UseForTesting(RecordException);

  EXPECT_EQ(sysfile::ReplaceProtectedFile(*context, cleanCopy, Target(), Narrow(Md5Of(clean))), S_OK);
  EXPECT_EQ(Bytes(cache), "damaged cache");
  EXPECT_TRUE(Bytes(Target()) == clean);
  ASSERT_EQ(g_exceptions.size(), 1u);
  EXPECT_EQ(g_exceptions[0].path, Target());
  EXPECT_TRUE(test::FileNamesIn(elsewhere.Folder()).empty());
}

// A damaged file: fetched, backed up with its journal line, replaced, logged, and reported after it was placed.
// The same file again is a good build: nothing more is fetched, copied or reported.
TEST_F(RepairTest, DamagedFileIsBackedUpReplacedAndReported) {
  const std::string clean = FixtureBytes(m_facts, kDefaultRow);
  ASSERT_TRUE(servers::WriteFileBytes(Target(), "damaged"));
  auto context = NewContext();

  EXPECT_EQ(sysfile::RepairSystemFile(*context, Target()), S_OK);
  EXPECT_TRUE(Bytes(Target()) == clean);
  const std::wstring backup = BackupFolderOf(m_disk.Folder()) + L"wininet.dll";
  EXPECT_EQ(Bytes(backup), "damaged");
  const std::vector<std::string> journal = Lines(Journal());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(Fields(journal[0])[2], Utf8(backup));
  EXPECT_TRUE(Contains(context->logText, Ansi(L"下载文件:" + Target() + L" ")));
  EXPECT_TRUE(Contains(context->logText, Ansi(L"替换文件:" + Target() + L"\r\n")));
  EXPECT_FALSE(Contains(context->logText, Ansi(L"替换文件失败")));
  EXPECT_EQ(g_reports, std::vector<std::wstring>{L"KB002:" + Target()});
  ASSERT_EQ(context->outcomes.size(), 1u);
  EXPECT_TRUE(context->AllPlaced());
  EXPECT_TRUE(context->backupDone);
  EXPECT_TRUE(test::FileNamesIn(Data() + L"Temp").empty()) << "the temporary copy is gone";
  EXPECT_TRUE(test::FileNamesIn(m_disk.Folder()) == std::vector<std::wstring>{L"wininet.dll"}) << "no stage left behind";

  const size_t mark = AccessLogMark();
  EXPECT_EQ(sysfile::RepairSystemFile(*context, Target()), sysfile::kFileIsGood);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
  EXPECT_EQ(context->outcomes.size(), 1u);
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(Lines(Journal()).size(), 1u);
}

// A file that cannot be backed up is never replaced, and the failure is the result.
TEST_F(RepairTest, BackupFailureReplacesNothing) {
  ASSERT_TRUE(servers::WriteFileBytes(Target(), "damaged"));
  servers::ScratchFolder elsewhere(L"tessaro_linked_");
  test::UnixLink planted(elsewhere.Folder(), BackupRoot().substr(0, BackupRoot().size() - 1));
  ASSERT_TRUE(planted.Made());
  auto context = NewContext();

  EXPECT_EQ(sysfile::RepairSystemFile(*context, Target()), RezIru::kLinkInPlace);
  EXPECT_EQ(Bytes(Target()), "damaged");
  EXPECT_TRUE(Contains(context->logText, Ansi(L"备份文件失败:" + Target() + L",不进行修!\r\n")));
  EXPECT_FALSE(Contains(context->logText, Ansi(L"替换文件")));
  EXPECT_TRUE(g_reports.empty());
  ASSERT_EQ(context->outcomes.size(), 1u) << "attempted: a verified clean copy existed";
  EXPECT_FALSE(context->AnyPlaced());
  EXPECT_FALSE(context->backupDone);
  EXPECT_TRUE(test::FileNamesIn(Data() + L"Temp").empty()) << "the temporary copy is gone";
  EXPECT_TRUE(test::FileNamesIn(elsewhere.Folder()).empty());
}

// No downgrade: a signed file newer than the server's choice stays; unsigned, the same bytes are replaced.
TEST_F(RepairTest, NewerSignedTargetIsKept) {
  const std::string newer = FixtureBytes(m_facts, kKbRow);
  ASSERT_FALSE(newer.empty());
  for (bool signedFile : {true, false}) {
    SCOPED_TRACE(signedFile);
    m_signature.answer = signedFile;
    ASSERT_TRUE(servers::WriteFileBytes(Target(), newer));
    auto context = NewContext();
    const size_t mark = AccessLogMark();
    const HRESULT hr = sysfile::RepairSystemFile(*context, Target());
    if (signedFile) {
      EXPECT_EQ(hr, sysfile::kFileIsGood);
      EXPECT_TRUE(Bytes(Target()) == newer);
      EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
      EXPECT_TRUE(context->outcomes.empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_TRUE(Bytes(Target()) == FixtureBytes(m_facts, kDefaultRow));
    }
  }
}

// A Japanese system, or a system of the other architecture: E_NOTIMPL for every browser file and no request.
TEST_F(RepairTest, UnsupportedSystemAsksNothing) {
  struct Row {
    const char* what;
    uint16_t language;
    bool otherArchitecture;
  } rows[] = {{"Japanese", 1041, false}, {"other architecture", 2052, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sysfile::SystemFacts facts = m_facts;
    facts.uiLanguage = row.language;
    if (row.otherArchitecture) facts.os64 = !facts.os64;
    sysfile::SystemFileRepairContext context(facts, m_seams);
    const size_t mark = AccessLogMark();
    for (const sysfile::BrowserFile& file : sysfile::BrowserFiles()) {
      const std::wstring path = m_disk.Path(file.name);
      ASSERT_TRUE(servers::WriteFileBytes(path, "damaged"));
      EXPECT_EQ(sysfile::RepairSystemFile(context, path), E_NOTIMPL) << Narrow(file.name);
      EXPECT_EQ(Bytes(path), "damaged");
    }
    sysfile::RepairBrowserFiles(context);
    EXPECT_TRUE(RequestsSince(mark).empty());
    EXPECT_TRUE(context.logText.empty());
    EXPECT_FALSE(context.AnyAttempted());
    EXPECT_TRUE(g_reports.empty());
  }
}

}  // namespace
