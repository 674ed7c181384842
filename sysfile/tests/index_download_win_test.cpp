// The index download against the vendor server on loopback (tests/http/with-servers), which publishes the
// fixture sets' indexes into the signed crfile folder: what is accepted, what one flipped byte refuses, and
// what is asked of the server.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/index_checks_win.h"
#include "sysfile/system_key.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/file_tree_win.h"
#include "tests/win/unix_link_win.h"

namespace {

namespace servers = RezIru::testing_servers;
using namespace sysfile_test;

const char kCrfile[] = "file/wfile/common/crfile/";

std::string RefusalLine(const std::string& urlPath) {
  const std::wstring line = L"文件校验失败:" + std::wstring(urlPath.begin(), urlPath.end()) + L"\r\n";
  std::string ansi;
  EXPECT_TRUE(::ToThreadAnsi(line.data(), line.size(), &ansi));
  return ansi;
}

class IndexDownloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_server.Host().empty()) << "run under tests/http/with-servers";
    m_facts = PrefixFacts();
    m_name = Narrow(sysfile::IndexFileName(sysfile::SystemKey(m_facts), m_seams.build));
    ASSERT_FALSE(m_name.empty()) << "this prefix's key has an index";
    m_published = ServedBytes(kCrfile + m_name);
    ASSERT_FALSE(m_published.empty()) << "published: " << kCrfile << m_name;
    m_seams.dataFolder = m_data.Folder() + L"\\";
  }

  std::wstring Copy() const { return m_data.Folder() + L"\\irodmoraTools\\sysfilefix.idx"; }

  VendorFileServer m_server;  // the file server while the test runs
  sysfile::SystemFacts m_facts;
  sysfile::IndexedRepairSeams m_seams;
  std::string m_name, m_published;
  servers::ScratchFolder m_data{L"tessaro_index_data_"};
};

TEST_F(IndexDownloadTest, PublishedIndexIsAccepted) {
  const size_t mark = AccessLogMark();
  std::string index = "stale", log;
  ASSERT_EQ(S_OK, sysfile::DownloadIndex(m_facts, m_seams, &index, &log));
  EXPECT_EQ(m_published, index);
  EXPECT_EQ(m_published, test::ReadFileBytes(Copy()));
  EXPECT_EQ("", log);
  // The folder holds the copy alone: the manifest and its signature are not left behind.
  EXPECT_EQ(std::vector<std::wstring>{L"sysfilefix.idx"}, test::FileNamesIn(m_data.Folder() + L"\\irodmoraTools"));
  const auto requests = RequestsSince(mark);
  EXPECT_EQ(1u, CountStartingWith(requests, "/wfile/common/crfile/manifest.txt 200"));
  EXPECT_EQ(1u, CountStartingWith(requests, "/wfile/common/crfile/manifest.sig 200"));
  EXPECT_EQ(1u, CountStartingWith(requests, "/wfile/common/crfile/" + m_name + " 200"));
}

TEST_F(IndexDownloadTest, OneFlippedByteIsRefused) {
  const std::string manifest = ServedBytes(std::string(kCrfile) + "manifest.txt");
  ASSERT_FALSE(manifest.empty());
  std::string flippedIndex = m_published, flippedManifest = manifest;
  flippedIndex[flippedIndex.size() / 2] ^= 0x01;
  // A digit of the index's line in the manifest: the text still parses, only the signature catches it.
  const size_t line = manifest.find(m_name);
  ASSERT_NE(std::string::npos, line);
  const size_t start = manifest.rfind('\n', line) + 1;
  ASSERT_EQ(0, manifest.compare(start, 5, "file ")) << "file <sha-256> <size> <name>";
  const size_t digit = start + 5;
  flippedManifest[digit] = flippedManifest[digit] == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::string served;
    const std::string* bytes;
    std::string refused;  // the URL path named by the log line
    size_t indexRequests;
  } rows[] = {
      {"index", kCrfile + m_name, &flippedIndex, "/wfile/common/crfile/" + m_name, 1},
      // The signature no longer verifies over the text: the line names it, as the engine download's does.
      {"manifest", std::string(kCrfile) + "manifest.txt", &flippedManifest, "/wfile/common/crfile/manifest.sig", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ServedFileChange change(row.served, row.bytes);
    ASSERT_TRUE(change.Done());
    const size_t mark = AccessLogMark();
    std::string index = "stale", log;
    EXPECT_TRUE(FAILED(sysfile::DownloadIndex(m_facts, m_seams, &index, &log)));
    EXPECT_EQ("", index);
    EXPECT_EQ(RefusalLine(row.refused), log);
    EXPECT_EQ(row.indexRequests, CountStartingWith(RequestsSince(mark), "/wfile/common/crfile/" + m_name));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Copy().c_str())) << "no refused copy is left";
  }
}

TEST_F(IndexDownloadTest, MissingIndexIsAFailureWithoutRefusal) {
  ServedFileChange removed(kCrfile + m_name, nullptr);
  ASSERT_TRUE(removed.Done());
  std::string index = "stale", log;
  EXPECT_TRUE(FAILED(sysfile::DownloadIndex(m_facts, m_seams, &index, &log)));
  EXPECT_EQ("", index);
  EXPECT_EQ("", log) << "a 404 brought no bytes to refuse";
}

TEST_F(IndexDownloadTest, KeyWithoutIndexAsksNothing) {
  // Windows 7 SP1 (the win7-enu prefix) and an XP service pack the index list does not name.
  sysfile::SystemFacts win7 = m_facts;
  win7.major = 6;
  win7.minor = 1;
  win7.servicePackMajor = 1;
  win7.uiLanguage = 1033;
  sysfile::SystemFacts xpSp4 = m_facts;
  xpSp4.servicePackMajor = 4;
  for (const sysfile::SystemFacts& facts : {win7, xpSp4}) {
    const size_t mark = AccessLogMark();
    std::string index = "stale", log;
    EXPECT_EQ(S_FALSE, sysfile::DownloadIndex(facts, m_seams, &index, &log));
    EXPECT_EQ("", index);
    EXPECT_EQ("", log);
    EXPECT_TRUE(RequestsSince(mark).empty());
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((m_data.Folder() + L"\\irodmoraTools").c_str()));
}

TEST_F(IndexDownloadTest, LinkAsTheCopysFolderIsNeverWrittenThrough) {
  servers::ScratchFolder target(L"tessaro_index_linked_");
  const std::wstring link = m_data.Folder() + L"\\irodmoraTools";
  test::UnixLink made(target.Folder(), link);
  ASSERT_TRUE(made.Made());
  const size_t mark = AccessLogMark();
  std::string index, log;
  const HRESULT hr = sysfile::DownloadIndex(m_facts, m_seams, &index, &log);
  if (test::PlatformOpensLinkItself(link)) {
    EXPECT_EQ(S_OK, hr);  // Windows: the link is moved aside and a fresh folder made
  } else {
    EXPECT_TRUE(FAILED(hr));  // Wine cannot move the link aside: nothing is fetched
    EXPECT_TRUE(RequestsSince(mark).empty());
  }
  EXPECT_TRUE(test::FileNamesIn(target.Folder()).empty()) << "nothing written behind the link";
}

}  // namespace
