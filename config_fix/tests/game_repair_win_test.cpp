// The online-game repair over a fake host, against the vendor server of tests/http/with-servers: the installers'
// folder it serves holds the recorder stand-ins (they append their own name to TESSARO_URL_LOG), and an .msi
// opens through the URL recorder (it appends the path it was given).
#include "config_fix/game_repair_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config_fix/runtime_installers_win.h"
#include "config_fix/tests/damaged_crossfire_win.h"
#include "config_fix/tests/fake_game_host_win.h"
#include "config_fix/tests/game_fixture_win.h"
#include "config_fix/tests/msi_open_command_win.h"
#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "support/digest/md5.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/tools_log_capture_win.h"

namespace {

namespace servers = RezIru::testing_servers;

constexpr char kServedFolder[] = "file/wfile/common/DX/DX/";
constexpr wchar_t kInstallerQuestionText[] = L"是否下载常用的网游组件并安装,是否下载?";
const std::wstring kInstallerQuestion = std::wstring(L"ask:提示|") + kInstallerQuestionText;
constexpr wchar_t kGameQuestionText[] = L"请慎重选择,如果有网游不能正常进入游戏，请点击“是”";
const std::wstring kXliveAsk = std::wstring(L"ask:提示|") + gamefix::kXliveQuestion;
const std::vector<std::wstring> kAllStarted = {L"dxwebsetup.exe", L"vcredist2005.exe", L"xliveredist.msi"};

std::wstring ServedPath(const wchar_t* name) {
  std::string relative(kServedFolder);
  for (const wchar_t* c = name; *c; ++c) relative += static_cast<char>(*c);
  return servers::VendorContentPath(relative);
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The lines of a text file, without their line ends.
std::vector<std::wstring> Lines(const std::wstring& path) {
  std::vector<std::wstring> lines;
  std::wstring line;
  for (char c : test::ReadFileBytes(path)) {
    if (c == '\r') continue;
    if (c != '\n') {
      line += static_cast<wchar_t>(static_cast<unsigned char>(c));
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  return lines;
}

class GameRepairTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::wstring port = servers::Environment(L"NET_VENDOR_PORT");
    ASSERT_FALSE(port.empty()) << "runs under tests/http/with-servers";
    m_server = L"127.0.0.1:" + port;
    RezIru::SetContentServersForTesting(nullptr, m_server.c_str());
    m_urlLog = m_scratch.Path(L"started.txt");
    SetEnvironmentVariableW(L"TESSARO_URL_LOG", m_urlLog.c_str());
    ASSERT_TRUE(m_msiOpen.PointAt(servers::Environment(L"TESSARO_URL_RECORDER")));
    m_folder = m_installers.Folder() + L"\\";
    for (const wchar_t* name : gamefix::kRuntimeInstallers) {
      ASSERT_FALSE(test::ReadFileBytes(ServedPath(name)).empty()) << "the server publishes the stand-ins";
    }
  }
  void TearDown() override {
    RezIru::SetContentServersForTesting(nullptr, nullptr);
    SetEnvironmentVariableW(L"TESSARO_URL_LOG", nullptr);
  }

  void Run(test::FakeGameHost& host) { RunGameRepairIn(host, m_folder); }

  // The file names the started installers recorded, sorted, once `count` came and nothing more for a moment.
  // They are started and not waited for, so each stand-in records when it gets to run: the order of the lines
  // is the processes' race, not the order of the starts (that is the order of the downloads in the events).
  std::vector<std::wstring> Started(size_t count) {
    std::vector<std::wstring> names;
    for (int waited = 0; waited < 20000; waited += 100) {
      if (Lines(m_urlLog).size() >= count) break;
      Sleep(100);
    }
    Sleep(1000);  // a start that should not have happened has its moment to show
    for (const std::wstring& line : Lines(m_urlLog)) names.push_back(FileNameOf(line));
    std::sort(names.begin(), names.end());
    DeleteFileW(m_urlLog.c_str());
    return names;
  }

  // Requests for the installers' folder the server answered since the access log's `mark`.
  static size_t InstallerRequestsSince(size_t mark) {
    const auto requests = test::RequestsSince(mark);
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [](const std::string& r) {
      return r.find("/wfile/common/DX/DX/") != std::string::npos;
    }));
  }

  std::string Installed(const wchar_t* name) const { return test::ReadFileBytes(m_folder + name); }

  // A first run that answers OK to both questions: every installer then lies verified in the folder.
  void InstallAll() {
    test::FakeGameHost host;
    host.fake.answer = true;
    Run(host);
    ASSERT_EQ(Started(3), kAllStarted);
  }

  std::wstring m_server, m_urlLog, m_folder;
  test::ScratchFolder m_scratch, m_installers;
  test::MsiOpenCommand m_msiOpen;
};

TEST_F(GameRepairTest, CancelOnTheInstallerQuestionWritesToolsLogAndShowsTheFinishDialog) {
  const size_t mark = test::AccessLogMark();
  test::FakeGameHost host;
  host.fake.answer = false;
  Run(host);
  // No game on this machine: no row, no fix log, the question all the same.
  EXPECT_EQ(host.fake.events, (std::vector<std::wstring>{L"log:正在扫描: 网游问题", kInstallerQuestion, L"flush",
                                                         L"finish"}));
  EXPECT_EQ(InstallerRequestsSince(mark), 0u);
  EXPECT_TRUE(Started(0).empty());
  EXPECT_TRUE(Installed(L"dxwebsetup.exe").empty());
}

TEST_F(GameRepairTest, OkDownloadsInOrderAndStartsTheThreeAndTheNextRunNeedsNoRequest) {
  test::FakeGameHost host;
  host.fake.answer = true;
  Run(host);
  EXPECT_EQ(host.fake.events,
            (std::vector<std::wstring>{L"log:正在扫描: 网游问题", kInstallerQuestion,
                                       L"log:正在下载相关组件...... dxwebsetup.exe",
                                       L"log:正在下载相关组件...... vcredist2005.exe", kXliveAsk,
                                       L"log:正在下载相关组件...... xliveredist.msi", L"flush", L"finish"}));
  EXPECT_EQ(Started(3), kAllStarted);
  for (const wchar_t* name : gamefix::kRuntimeInstallers) {
    EXPECT_EQ(Installed(name), test::ReadFileBytes(ServedPath(name))) << name;
  }
  EXPECT_EQ(test::ReadFileBytes(m_folder + gamefix::kLocalInstallerManifest),
            test::ReadFileBytes(ServedPath(L"manifest.txt")));

  // Present and verified: started again without a request and without the xliveredist question.
  const size_t mark = test::AccessLogMark();
  test::FakeGameHost again;
  again.fake.answer = true;
  Run(again);
  EXPECT_EQ(again.fake.events, (std::vector<std::wstring>{L"log:正在扫描: 网游问题", kInstallerQuestion,
                                                          L"flush", L"finish"}));
  EXPECT_EQ(Started(3), kAllStarted);
  EXPECT_EQ(InstallerRequestsSince(mark), 0u);
}

TEST_F(GameRepairTest, CancelOnTheXliveQuestionSkipsOnlyIt) {
  test::FakeGameHost host;
  host.fake.answer = true;
  host.fake.answers[gamefix::kXliveQuestion] = false;
  Run(host);
  EXPECT_EQ(Started(2), (std::vector<std::wstring>{L"dxwebsetup.exe", L"vcredist2005.exe"}));
  EXPECT_TRUE(Installed(L"xliveredist.msi").empty());
  EXPECT_EQ(host.fake.Only(L"log:").back(), L"正在下载相关组件...... vcredist2005.exe");
}

// A file someone put in the folder (its bytes are a runnable recorder, but not the signed one) is never started:
// it is deleted and the verified download takes its place.
TEST_F(GameRepairTest, APlantedInstallerNeverStartsTheVerifiedDownloadDoes) {
  InstallAll();
  const std::string served = test::ReadFileBytes(ServedPath(L"dxwebsetup.exe"));
  ASSERT_TRUE(test::WriteFileBytes(m_folder + L"dxwebsetup.exe", served + "planted"));
  const size_t mark = test::AccessLogMark();
  test::FakeGameHost host;
  host.fake.answer = true;
  Run(host);
  EXPECT_EQ(Started(3), kAllStarted);  // one dxwebsetup.exe: the planted copy would have added one
  EXPECT_EQ(Installed(L"dxwebsetup.exe"), served);
  EXPECT_GT(InstallerRequestsSince(mark), 0u);
  EXPECT_EQ(host.fake.Only(L"log:"),
            (std::vector<std::wstring>{L"正在扫描: 网游问题", L"正在下载相关组件...... dxwebsetup.exe"}));
}

// The server's copy changed after the folder was signed: the box, nothing of it started or left behind, and
// the next installer still comes.
TEST_F(GameRepairTest, ATamperedDownloadShowsTheBoxAndNothingOfItStarts) {
  const std::wstring served = ServedPath(L"vcredist2005.exe");
  const std::string good = test::ReadFileBytes(served);
  ASSERT_TRUE(test::WriteFileBytes(served, good + "tampered"));
  test::FakeGameHost host;
  host.fake.answer = true;
  Run(host);
  ASSERT_TRUE(test::WriteFileBytes(served, good));
  EXPECT_EQ(Started(2), (std::vector<std::wstring>{L"dxwebsetup.exe", L"xliveredist.msi"}));
  const auto asks = host.fake.Only(L"ask:");
  EXPECT_NE(std::find(asks.begin(), asks.end(), L"错误|" + gamefix::DownloadFailedText(L"vcredist2005.exe")),
            asks.end());
  EXPECT_TRUE(Installed(L"vcredist2005.exe").empty());
  // Only the three installers and the list's copy: no temporary file stayed.
  size_t files = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((m_folder + L"*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_EQ(files, 4u);
}

// crossfire with one damaged file: the row follows what became of it, and a user who kept it gets no row; the
// fix log is logged whenever a game had damaged files.
TEST_F(GameRepairTest, TheRowFollowsTheOutcome) {
  const struct {
    const char* name;
    bool yes, tamperedCopy;
    const wchar_t* row;  // null: no row
  } rows[] = {
      {"repaired", true, false, L"row:网游问题|已修复"},
      {"declined", false, false, nullptr},
      {"clean copy refused", true, true, L"row:网游问题|修复失败"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::ToolsLogCapture toolsLog;
    test::DamagedCrossfire game;
    ASSERT_TRUE(game.ok);
    std::unique_ptr<test::ServedFileChange> change;
    if (row.tamperedCopy) {  // the server's clean copy, named by its MD5, no longer has those bytes
      std::string tampered = game.clean;
      tampered[0] ^= 1;
      change.reset(new test::ServedFileChange(RezIru::Md5Hex(RezIru::Md5Of(game.clean.data(), game.clean.size())),
                                              tampered, false));
      ASSERT_TRUE(change->Ok());
    }

    test::FakeGameHost host;
    host.fake.answers[kGameQuestionText] = row.yes;
    host.fake.answers[kInstallerQuestionText] = false;
    Run(host);
    const auto rowEvents = host.fake.Only(L"row:");
    EXPECT_EQ(rowEvents.size(), row.row ? 1u : 0u);
    if (row.row && !rowEvents.empty()) {
      EXPECT_EQ(L"row:" + rowEvents[0], row.row);
    }
    const auto logs = host.fake.Only(L"log:");
    const auto fixLog = std::find_if(logs.begin(), logs.end(),
                                     [](const std::wstring& l) { return l.find(L"游戏路径为:") != std::wstring::npos; });
    EXPECT_NE(fixLog, logs.end()) << "the fix log";
    EXPECT_EQ(std::count(logs.begin(), logs.end(), L"发现网游问题,修复"), row.row ? 1 : 0);
    EXPECT_TRUE(test::FileBytes(game.client) == (row.row && !row.tamperedCopy ? game.clean : game.damaged));
    EXPECT_EQ(host.fake.events.back(), L"finish");
  }
}

}  // namespace
