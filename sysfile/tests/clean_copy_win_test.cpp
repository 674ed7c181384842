// The verified lookup against the vendor server on loopback (tests/http/with-servers) and the fixture sets it
// publishes: which row is chosen, what is requested, what the cache and the temporary files hold, and every way
// an answer, a download or a folder is refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "net/http_result_win.h"
#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "net/update/content_paths.h"
#include "sysfile/cache_files_win.h"
#include "sysfile/clean_copy_win.h"
#include "sysfile/default_copy_win.h"
#include "sysfile/file_record_win.h"
#include "sysfile/lookup_names.h"
#include "sysfile/system_key.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "tests/win/file_tree_win.h"
#include "tests/win/unix_link_win.h"

namespace {

namespace servers = RezIru::testing_servers;
using namespace sysfile_test;

const char kDefaultRow[] = "default/gdr/system32/wininet.dll";
// The KB rows lie under the update's name as the release lists it (XP: its key; 7: its servicing package).
std::string KbRow(const sysfile::SystemFacts& facts, const char* branch) {
  return std::string(facts.major == 5 ? "kb2618444/" : "package_for_kb2618444/") + branch + "/system32/wininet.dll";
}

// "sfm3kb_" and 32 lower-case hex digits, directly in folder.
bool IsTempFileIn(const std::wstring& path, const std::wstring& folder) {
  if (path.rfind(folder, 0) != 0) return false;
  const std::wstring name = path.substr(folder.size());
  if (name.size() != 39 || name.rfind(L"sfm3kb_", 0) != 0) return false;
  for (size_t i = 7; i < name.size(); ++i) {
    if (!((name[i] >= L'0' && name[i] <= L'9') || (name[i] >= L'a' && name[i] <= L'f'))) return false;
  }
  return true;
}

class CleanCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_server.Host().empty()) << "run under tests/http/with-servers";
    m_facts = PrefixFacts();
    ASSERT_FALSE(FixtureBytes(m_facts, kDefaultRow).empty()) << Narrow(FixtureFile(m_facts, kDefaultRow));
    UseDataFolder();
  }
  void TearDown() override {
    sysfile::SetDataFolderForTesting(L"");
  }

  // A fresh all-users data folder: nothing cached, no temporary files.
  void UseDataFolder() {
    m_data.reset(new servers::ScratchFolder(L"tessaro_sysdata_"));
    sysfile::SetDataFolderForTesting(Data());
  }
  std::wstring Data() const { return m_data->Folder() + L"\\"; }
  std::wstring CacheFile(const std::wstring& md5) const { return Data() + L"Lib\\sfm3kb\\fileskb\\" + md5; }
  std::wstring TempFolder() const { return Data() + L"Temp\\"; }
  // The file on disk that is looked up; its name is what counts.
  std::wstring Target() const { return m_disk.Path(L"wininet.dll"); }

  std::string LookupName(RezIru::BuildArch arch = RezIru::ThisBuildArch()) const {
    return Narrow(sysfile::LookupName(L"wininet.dll", arch));
  }
  std::string AnswerUrl() const { return "/wfile/sys3_info/" + LookupName() + ".json"; }
  std::string AnswerFile() const { return "file" + AnswerUrl(); }

  HRESULT Fetch(std::wstring* temp, std::string* log = nullptr) {
    std::string ignored;
    return sysfile::FetchCleanCopy(m_facts, Target(), log ? log : &ignored, temp, m_signature, ReadVersionFromBytes);
  }

  VendorFileServer m_server;  // the file server while the test runs
  sysfile::SystemFacts m_facts;
  FakeSignature m_signature;
  servers::ScratchFolder m_disk{L"tessaro_sysdisk_"};
  std::unique_ptr<servers::ScratchFolder> m_data;
};

// The installed update decides the row; the answer, its signature and one clean copy are fetched, the copy is
// cached and the cache answers the next fetch; a cache file with other bytes is fetched again.
TEST_F(CleanCopyTest, InstalledUpdateChoosesItsRowAndTheCopyIsFetchedOnceThenCached) {
  const struct {
    bool updateInstalled;
    std::string row;
  } rows[] = {{false, kDefaultRow}, {true, KbRow(m_facts, "gdr")}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    UseDataFolder();
    std::unique_ptr<SeededKey> update;
    if (row.updateInstalled) {
      update.reset(new SeededKey(KbUpdateKey(m_facts)));
      ASSERT_TRUE(update->Made());
    }
    const std::string bytes = FixtureBytes(m_facts, row.row);
    ASSERT_FALSE(bytes.empty());
    const std::wstring md5 = Md5Of(bytes);

    sysfile::FileRecordChoice choice;
    ASSERT_EQ(sysfile::QueryFileRecord(m_facts, Target(), &choice), sysfile::kRecordChosen);
    EXPECT_EQ(choice.md5, md5);
    EXPECT_EQ(choice.downloadUrl, L"/wfile/sys3_common/" + md5);

    size_t mark = AccessLogMark();
    std::wstring temp;
    std::string log;
    ASSERT_EQ(Fetch(&temp, &log), S_OK);
    const std::vector<std::string> expected = {AnswerUrl() + " 200", AnswerUrl() + ".sig 200",
                                               "/wfile/sys3_common/" + Narrow(md5) + " 200"};
    EXPECT_EQ(RequestsSince(mark), expected);
    EXPECT_TRUE(IsTempFileIn(temp, TempFolder())) << Narrow(temp);
    std::string got;
    ASSERT_TRUE(servers::ReadFileBytes(temp, &got));
    EXPECT_TRUE(got == bytes) << "the temporary file holds the chosen bytes";
    ASSERT_TRUE(servers::ReadFileBytes(CacheFile(md5), &got));
    EXPECT_TRUE(got == bytes) << "the cache holds them too";
    EXPECT_EQ(test::FileNamesIn(m_data->Folder() + L"\\Temp"),
              std::vector<std::wstring>{temp.substr(TempFolder().size())})
        << "no download is left behind";

    // Cached: nothing more of sys3_common, a new temporary file with the same bytes.
    mark = AccessLogMark();
    std::wstring second;
    ASSERT_EQ(Fetch(&second), S_OK);
    EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
    EXPECT_NE(second, temp);
    ASSERT_TRUE(servers::ReadFileBytes(second, &got));
    EXPECT_TRUE(got == bytes);

    // A cache file with other bytes is never handed over: fetched again and the cache mended.
    ASSERT_TRUE(servers::WriteFileBytes(CacheFile(md5), "tampered"));
    mark = AccessLogMark();
    std::wstring third;
    ASSERT_EQ(Fetch(&third), S_OK);
    EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 1u);
    ASSERT_TRUE(servers::ReadFileBytes(third, &got));
    EXPECT_TRUE(got == bytes);
    ASSERT_TRUE(servers::ReadFileBytes(CacheFile(md5), &got));
    EXPECT_TRUE(got == bytes);
  }
}

// The line before the download, in the thread's ANSI code page: the Chinese words as GBK bytes in the Chinese
// prefix, replaced in a Western one.
TEST_F(CleanCopyTest, DownloadLineIsWrittenInTheThreadsCodePage) {
  const struct {
    UINT codePage;
    const char* words;
  } rows[] = {{936, "\xCF\xC2\xD4\xD8\xCE\xC4\xBC\xFE"}, {1252, "????"}};
  const auto* row = std::find_if(std::begin(rows), std::end(rows), [](const auto& r) { return r.codePage == GetACP(); });
  ASSERT_NE(row, std::end(rows)) << "a prefix of another code page: " << GetACP();
  sysfile::FileRecordChoice choice;
  ASSERT_EQ(sysfile::QueryFileRecord(m_facts, Target(), &choice), sysfile::kRecordChosen);
  std::wstring temp;
  std::string log = "earlier\r\n";
  ASSERT_EQ(Fetch(&temp, &log), S_OK);
  const std::string md5 = Narrow(choice.md5);
  EXPECT_EQ(log, std::string("earlier\r\n") + row->words + ":" + Narrow(Target()) + " /wfile/sys3_common/" + md5 + " " +
                     md5 + "\r\n");
}

// What the server does wrong with the clean copy: a 404 ends at once; wrong bytes are tried three times and
// never cached.
TEST_F(CleanCopyTest, CopyMissingOrWrongOnTheServerIsNeverUsed) {
  sysfile::FileRecordChoice choice;
  ASSERT_EQ(sysfile::QueryFileRecord(m_facts, Target(), &choice), sysfile::kRecordChosen);
  const std::string served = "file/wfile/sys3_common/" + Narrow(choice.md5);
  const std::string wrong = "not the clean copy";
  const struct {
    const char* what;
    const std::string* bytes;  // null: removed
    HRESULT result;
    size_t requests;
  } rows[] = {
      {"404", nullptr, RezIru::HttpStatusResult(404), 1},
      {"wrong bytes", &wrong, E_FAIL, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UseDataFolder();
    ServedFileChange change(served, row.bytes);
    ASSERT_TRUE(change.Done());
    const size_t mark = AccessLogMark();
    std::wstring temp = L"untouched";
    EXPECT_EQ(Fetch(&temp), row.result);
    EXPECT_EQ(temp, L"untouched");
    EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), row.requests);
    EXPECT_EQ(GetFileAttributesW(CacheFile(choice.md5).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(test::FileNamesIn(m_data->Folder() + L"\\Temp").empty());
  }
}

// An answer that does not verify is a failure (retried, then its code) and a log line, never "no record", and
// nothing is downloaded on its word.
TEST_F(CleanCopyTest, AnswerThatDoesNotVerifyIsRefused) {
  // Bytes signed for real, but by the untrusted key: a folder signed again by the test servers with it.
  const std::string probe = "file/wfile/sysfetch_probe";
  ASSERT_TRUE(servers::WriteFileBytes(servers::VendorContentPath(probe + "/probe.txt"), "probe"));
  ASSERT_TRUE(servers::SignServedFolder(std::wstring(probe.begin(), probe.end()) + L"?key=another"));
  const std::string otherKeysBody = ServedBytes(probe + "/manifest.txt");
  const std::string otherKeysSignature = ServedBytes(probe + "/manifest.sig");
  ASSERT_FALSE(otherKeysBody.empty());

  std::string flippedBody = ServedBytes(AnswerFile());
  std::string flippedSignature = ServedBytes(AnswerFile() + ".sig");
  ASSERT_FALSE(flippedBody.empty());
  ASSERT_EQ(flippedSignature.size(), 384u);
  flippedBody[flippedBody.size() / 2] ^= 0x01;
  flippedSignature[100] ^= 0x01;
  const struct {
    const char* what;
    const std::string* body;       // null: as published
    const std::string* signature;  // null: as published
    bool removeSignature;
    HRESULT result;
  } rows[] = {
      {"a flipped byte in the answer", &flippedBody, nullptr, false, sysfile::kAnswerNotVerified},
      {"a flipped byte in the signature", nullptr, &flippedSignature, false, sysfile::kAnswerNotVerified},
      {"no signature", nullptr, nullptr, true, sysfile::kAnswerNotSigned},
      {"another key's signature", &otherKeysBody, &otherKeysSignature, false, sysfile::kAnswerNotVerified},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<ServedFileChange> body, signature;
    if (row.body) body.reset(new ServedFileChange(AnswerFile(), row.body));
    if (row.signature || row.removeSignature) {
      signature.reset(new ServedFileChange(AnswerFile() + ".sig", row.signature));
      ASSERT_TRUE(signature->Done());
    }
    const size_t mark = AccessLogMark();
    sysfile::FileRecordChoice choice;
    EXPECT_EQ(sysfile::QueryFileRecord(m_facts, Target(), &choice), row.result);
    EXPECT_TRUE(choice.md5.empty());
    std::wstring temp;
    std::string log;
    EXPECT_EQ(Fetch(&temp, &log), row.result);
    const std::vector<std::string> requests = RequestsSince(mark);
    EXPECT_EQ(CountStartingWith(requests, AnswerUrl() + " "), 6u) << "three attempts for each call";
    EXPECT_EQ(CountStartingWith(requests, "/wfile/sys3_common/"), 0u);
    const std::string url = AnswerUrl();
    const std::wstring line = L"文件校验失败:" + std::wstring(url.begin(), url.end()) + L"\r\n";
    char ansi[512];
    const int n = WideCharToMultiByte(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), ansi, sizeof ansi,
                                      nullptr, nullptr);
    EXPECT_EQ(log, std::string(ansi, n > 0 ? n : 0));
  }
}

// The signed answer names its architecture: the other build's answer served under this build's name names
// another file, so nothing applies.
TEST_F(CleanCopyTest, OtherArchitecturesAnswerUnderThisBuildsNameAppliesToNothing) {
  const RezIru::BuildArch other =
      RezIru::ThisBuildArch() == RezIru::BuildArch::kX64 ? RezIru::BuildArch::kX86 : RezIru::BuildArch::kX64;
  const std::string otherAnswer = "file/wfile/sys3_info/" + LookupName(other) + ".json";
  const std::string body = ServedBytes(otherAnswer), signature = ServedBytes(otherAnswer + ".sig");
  ASSERT_FALSE(body.empty()) << otherAnswer;
  ServedFileChange bodyChange(AnswerFile(), &body), signatureChange(AnswerFile() + ".sig", &signature);
  ASSERT_TRUE(bodyChange.Done() && signatureChange.Done());
  const size_t mark = AccessLogMark();
  sysfile::FileRecordChoice choice;
  EXPECT_EQ(sysfile::QueryFileRecord(m_facts, Target(), &choice), sysfile::kNothingApplies);
  std::wstring temp;
  EXPECT_EQ(Fetch(&temp), sysfile::kNothingApplies);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), AnswerUrl() + " "), 2u) << "1 is not retried";
}

// The file on disk: the chosen bytes stay, a signed build of an accepted or newer version stays, an older or
// unsigned one is replaced by a fetched copy.
TEST_F(CleanCopyTest, GoodFileOnDiskIsKeptAndNeverDowngraded) {
  SeededKey update(KbUpdateKey(m_facts));
  ASSERT_TRUE(update.Made());
  const struct {
    const char* what;
    std::string row;  // the file on disk
    bool isSigned;
    HRESULT result;
  } rows[] = {
      {"the chosen bytes", KbRow(m_facts, "gdr"), false, sysfile::kFileIsGood},
      {"a newer signed build", KbRow(m_facts, "qfe"), true, sysfile::kFileIsGood},
      {"a newer unsigned build", KbRow(m_facts, "qfe"), false, S_OK},
      {"an older signed build", kDefaultRow, true, S_OK},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UseDataFolder();
    ASSERT_TRUE(servers::WriteFileBytes(Target(), FixtureBytes(m_facts, row.row)));
    m_signature.answer = row.isSigned;
    const size_t mark = AccessLogMark();
    std::wstring temp;
    std::string log;
    EXPECT_EQ(Fetch(&temp, &log), row.result);
    const bool fetched = row.result == S_OK;
    EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), fetched ? 1u : 0u);
    EXPECT_EQ(log.empty(), !fetched) << "the line only comes before a download";
    std::string got;
    if (fetched) {
      ASSERT_TRUE(servers::ReadFileBytes(temp, &got));
      EXPECT_TRUE(got == FixtureBytes(m_facts, KbRow(m_facts, "gdr")));
    }
  }
}

// Links in place of the cache or Temp folders (Wine shows a Unix symbolic link as a reparse point): never
// written through; on Wine, which cannot move a link aside, the fetch fails.
TEST_F(CleanCopyTest, LinkedCacheOrTempFolderIsRefused) {
  for (const wchar_t* level : {L"Lib\\sfm3kb", L"Lib\\sfm3kb\\fileskb", L"Temp"}) {
    SCOPED_TRACE(Narrow(level));
    UseDataFolder();
    const std::wstring link = Data() + level;
    const std::wstring parent = link.substr(0, link.find_last_of(L'\\'));
    if (parent + L"\\" != Data()) {
      ASSERT_TRUE(CreateDirectoryW((Data() + L"Lib").c_str(), nullptr));
      if (parent != Data() + L"Lib") {
        ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
      }
    }
    servers::ScratchFolder target(L"tessaro_linked_");
    test::UnixLink made(target.Folder(), link);
    ASSERT_TRUE(made.Made());
    const size_t mark = AccessLogMark();
    std::wstring temp;
    const HRESULT hr = Fetch(&temp);
    if (test::PlatformOpensLinkItself(link)) {
      EXPECT_EQ(hr, S_OK);  // Windows: the link is moved aside and a fresh folder made
    } else {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
    }
    EXPECT_TRUE(test::FileNamesIn(target.Folder()).empty()) << "nothing written behind the link";
  }
}

// The default copy by version key: verified against its folder's signed manifest, cached, a tampered cache
// fetched again, an unlisted name nothing.
TEST_F(CleanCopyTest, DefaultCopyIsVerifiedAgainstItsSignedFolder) {
  const std::wstring key = sysfile::VersionKey(m_facts, 800);
  const std::string file = "/wfile/def_sys/" + Narrow(key) + "/wininet.dll";
  const std::string bytes = FixtureBytes(m_facts, kDefaultRow);
  const std::wstring cache = Data() + L"Lib\\sfm3kb\\wininet.dll\\" + key;
  struct Step {
    const char* what;
    const char* cacheBytes;  // written before the call; null: left as it is
    size_t downloads;
  };
  for (const Step& step : {Step{"first", nullptr, 1}, Step{"cached", nullptr, 0}, Step{"tampered", "x", 1}}) {
    SCOPED_TRACE(step.what);
    if (step.cacheBytes) {
      ASSERT_TRUE(servers::WriteFileBytes(cache, step.cacheBytes));
    }
    const size_t mark = AccessLogMark();
    std::wstring temp;
    ASSERT_EQ(sysfile::FetchDefaultCopy(m_facts, 800, Target(), &temp), S_OK);
    EXPECT_EQ(CountStartingWith(RequestsSince(mark), file + " "), step.downloads);
    EXPECT_TRUE(IsTempFileIn(temp, TempFolder())) << Narrow(temp);
    std::string got;
    ASSERT_TRUE(servers::ReadFileBytes(temp, &got));
    EXPECT_TRUE(got == bytes);
    ASSERT_TRUE(servers::ReadFileBytes(cache, &got));
    EXPECT_TRUE(got == bytes);
  }
  std::wstring temp = L"untouched";
  EXPECT_EQ(sysfile::FetchDefaultCopy(m_facts, 800, m_disk.Path(L"notlisted.dll"), &temp), sysfile::kNothingApplies);
  // Served bytes that are not the listed ones: three downloads, no result, the cache left without them.
  UseDataFolder();
  const std::string wrong = "not the default copy";
  ServedFileChange change("file" + file, &wrong);
  ASSERT_TRUE(change.Done());
  const size_t mark = AccessLogMark();
  EXPECT_EQ(sysfile::FetchDefaultCopy(m_facts, 800, Target(), &temp), E_FAIL);
  EXPECT_EQ(temp, L"untouched");
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), file + " "), 3u);
  EXPECT_EQ(GetFileAttributesW((Data() + L"Lib\\sfm3kb\\wininet.dll\\" + key).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
