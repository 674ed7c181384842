// The update check's fetch and decision against real HTTP servers on loopback (tests/http/with-servers): the
// vendor server serves what each case puts at this build's program path, the fault server what no real server
// sends. The running program here is this test program: its own file is the head compared against.
#include "net/update/update_check_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "net/update/content_paths.h"
#include "support/win/module_file_name_win.h"

namespace RezIru {
namespace {

namespace ts = testing_servers;

std::string OwnBytes() {
  std::string bytes;
  EXPECT_TRUE(ts::ReadFileBytes(ModuleFileName(nullptr), &bytes));
  return bytes;
}

// Offset of the PE header ("PE\0\0"; Machine 4 bytes further, TimeDateStamp 8 bytes further).
size_t PeOffset(const std::string& exe) {
  return static_cast<unsigned char>(exe[0x3C]) | static_cast<unsigned char>(exe[0x3D]) << 8 |
         static_cast<unsigned char>(exe[0x3E]) << 16 | static_cast<size_t>(static_cast<unsigned char>(exe[0x3F])) << 24;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// The download server's file at this build's program path, as the vendor server serves it.
std::string ProgramContentPath() {
  return "download" + Narrow(ProgramDownloadPath(ThisBuildArch()));
}

// The body of a GET of the fault server's path (a short text).
std::string FaultText(const std::wstring& path) {
  HINTERNET session = InternetOpenW(L"test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET request = InternetOpenUrlW(session, ts::FaultUrl(path).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
  char text[256] = {};
  DWORD read = 0;
  if (request) InternetReadFile(request, text, sizeof text - 1, &read);
  InternetCloseHandle(request);
  InternetCloseHandle(session);
  return std::string(text);
}

class UpdateCheck : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(ts::VendorPort(), 0) << "run under tests/http/with-servers";
    m_host = L"127.0.0.1:" + std::to_wstring(ts::VendorPort());
    SetContentServersForTesting(m_host.c_str(), nullptr);
    m_own = OwnBytes();
    ASSERT_GT(m_own.size(), 4096u);
    ASSERT_LT(PeOffset(m_own) + 16, 512u) << "the PE header of every program of ours lies in its first 512 bytes";
  }
  void TearDown() override {
    DeleteFileW(ts::VendorContentPath(ProgramContentPath()).c_str());
    SetContentServersForTesting(nullptr, nullptr);
  }

  // Serves bytes at this build's program path and runs the check against the download server.
  bool NewerWhenServed(const std::string& bytes) {
    EXPECT_TRUE(ts::WriteFileBytes(ts::VendorContentPath(ProgramContentPath()), bytes));
    return IsNewerProgramAt(ProgramDownloadUrl().c_str());
  }

  std::wstring m_host;
  std::string m_own;
};

TEST_F(UpdateCheck, TheUrlIsThisBuildsProgramOnTheDownloadServer) {
  EXPECT_EQ(ProgramDownloadUrl(), L"http://" + m_host + ProgramDownloadPath(ThisBuildArch()));
}

TEST_F(UpdateCheck, OnlyAHeadOfThisBuildThatDiffersWithinItsFirst512BytesIsAnUpdate) {
  const size_t pe = PeOffset(m_own);
  const bool x64 = ThisBuildArch() == BuildArch::kX64;
  const std::string otherMachine = x64 ? std::string("\x4C\x01", 2) : std::string("\x64\x86", 2);
  std::string stamp = m_own.substr(pe + 8, 4);
  stamp[3] = static_cast<char>(stamp[3] ^ 0x10);
  struct Row {
    const char* name;
    std::string served;
    bool newer;
  } rows[] = {
      {"another link time stamp", Patched(m_own, pe + 8, stamp), true},
      {"the running program itself", m_own, false},
      {"a copy that differs after byte 512", Patched(m_own, 600, std::string(1, static_cast<char>(m_own[600] ^ 1))),
       false},
      {"the same head, then nothing more", m_own.substr(0, 512), false},
      {"the other build's program (another time stamp too)",
       Patched(Patched(m_own, pe + 8, stamp), pe + 4, otherMachine), false},
      {"100 bytes of another program", Patched(m_own, pe + 8, stamp).substr(0, 100), false},
      {"511 bytes of another program", Patched(m_own, pe + 8, stamp).substr(0, 511), false},
      {"an HTML page with status 200",
       "<!DOCTYPE html><html><head><title>Download</title></head><body>" + std::string(2000, 'x') + "</body></html>",
       false},
  };
  for (const Row& row : rows) EXPECT_EQ(NewerWhenServed(row.served), row.newer) << row.name;
}

TEST_F(UpdateCheck, AMissingFileOrAnUnreachableServerIsNoUpdate) {
  DeleteFileW(ts::VendorContentPath(ProgramContentPath()).c_str());
  EXPECT_FALSE(IsNewerProgramAt(ProgramDownloadUrl().c_str())) << "404";
  EXPECT_FALSE(IsNewerProgramAt(ts::FaultUrl(L"/status/500").c_str()));
  // Nothing listens on port 1 of loopback: the connection is refused.
  EXPECT_FALSE(IsNewerProgramAt(L"http://127.0.0.1:1/killer/Tessaro.exe"));
  EXPECT_FALSE(IsNewerProgramAt(nullptr));
}

// Only an answer with status 200 counts, whatever it carries: here the head of a newer program each time.
TEST_F(UpdateCheck, OnlyStatus200Counts) {
  const size_t pe = PeOffset(m_own);
  std::string stamp = m_own.substr(pe + 8, 4);
  stamp[3] = static_cast<char>(stamp[3] ^ 0x10);
  ASSERT_TRUE(ts::WriteFileBytes(ts::VendorContentPath(ProgramContentPath()), Patched(m_own, pe + 8, stamp)));
  const std::string relative = ProgramContentPath();
  const std::wstring file =
      ts::Environment(L"NET_VENDOR_CONTENT") + L"/" + std::wstring(relative.begin(), relative.end());
  for (int status : {200, 203, 206, 404, 500}) {
    EXPECT_EQ(IsNewerProgramAt(ts::FaultUrl(L"/status-file/" + std::to_wstring(status) + L"?file=" + file).c_str()),
              status == 200)
        << status;
  }
}

DWORD WINAPI CheckAgentRoute(void*) { return IsNewerProgramAt(ts::FaultUrl(L"/agent-check").c_str()) ? 1 : 0; }

// The agent names the program and the thread that checks, its id in upper-case hexadecimal.
TEST_F(UpdateCheck, TheAgentIsTessaroAndTheCheckingThreadsId) {
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, CheckAgentRoute, nullptr, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  CloseHandle(thread);
  char expected[32];
  std::snprintf(expected, sizeof expected, "Tessaro%lX", static_cast<unsigned long>(threadId));
  EXPECT_EQ(FaultText(L"/agent-last"), expected);
}

// The fault server accepts and then sends nothing for two minutes, or only the status line and headers. The check
// gives up on its own receive time-out: it has returned while the server still holds the connection.
TEST_F(UpdateCheck, AServerThatStallsEndsTheCheckWhileItStillStalls) {
  auto count = [](const std::string& text, const char* name) {
    const size_t at = text.find(name);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + strlen(name));
  };
  for (const wchar_t* route : {L"/stall", L"/stall-silent"}) {
    const std::string before = FaultText(L"/stalls");
    EXPECT_FALSE(IsNewerProgramAt(ts::FaultUrl(route).c_str())) << Narrow(route);
    const std::string after = FaultText(L"/stalls");
    EXPECT_EQ(count(after, "started="), count(before, "started=") + 1) << "the check reached the stall: " << after;
    EXPECT_EQ(count(after, "ended="), count(before, "ended=")) << "it returned only when the server gave up: " << after;
    EXPECT_GE(count(before, "ended="), 0) << before;
  }
}

}  // namespace
}  // namespace RezIru
