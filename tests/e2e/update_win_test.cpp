// The real Tessaro.exe's update check at start-up, against the vendor server on the build's configured address
// (tests/http/with-servers with NET_VENDOR_LISTEN=configured): the server's file at this build's program path
// decides, the server's access log shows what was asked, and a recorder stands in for the browser.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "net/tests/test_servers_win.h"
#include "net/update/content_paths.h"
#include "repair/tests/registry_guard_win.h"
#include "tests/e2e/program_copy_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"

namespace {

namespace ts = RezIru::testing_servers;

const wchar_t kTitle[] = L"vorna免费杀毒Tessaro1.0.08.30";
const wchar_t kTitleOffline[] = L"vorna免费杀毒Tessaro1.0.08.30(离线版)";
const wchar_t kQuestion[] = L"检查到主程序有最新版本,请下载最新版本使用!";
// Where the browser is sent: the default download server of the build, and each build's own program.
const wchar_t* const kDownloadUrl = sizeof(void*) == 8 ? L"http://127.0.0.1:18080/killer/x64/Tessaro.exe"
                                                        : L"http://127.0.0.1:18080/killer/Tessaro.exe";

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The program as the build made it, and a copy whose PE header carries another link time stamp: the next build.
std::string BuiltProgram() { return test::ReadFileBytes(ui::WindowsPath(ui::Env("TESSARO_EXE"))); }
std::string NextBuild(std::string exe) {
  const size_t pe = static_cast<unsigned char>(exe[0x3C]) | static_cast<unsigned char>(exe[0x3D]) << 8;
  exe[pe + 8 + 3] = static_cast<char>(exe[pe + 8 + 3] ^ 0x10);  // TimeDateStamp, 8 bytes after "PE\0\0"
  return exe;
}

class UpdateAtStartUp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(ui::Env("NET_VENDOR_ACCESS_LOG").empty()) << "run under tests/http/with-servers";
    ASSERT_EQ(ui::Env("NET_VENDOR_LISTEN"), "configured") << "the program asks the build's configured address";
    ASSERT_TRUE(m_copy.ok());
    m_program = BuiltProgram();
    ASSERT_GT(m_program.size(), 4096u);
    // The shell's http handler is the recorder: an opened URL becomes a line of m_opened.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_opened = std::wstring(temp) + L"tessaro-update-opened.txt";
    DeleteFileW(m_opened.c_str());
    SetEnvironmentVariableW(L"TESSARO_URL_LOG", m_opened.c_str());  // inherited by the program and the recorder
    const wchar_t kHttp[] = L"Software\\Classes\\http", kCommand[] = L"Software\\Classes\\http\\shell\\open\\command";
    m_registry.Track(HKEY_LOCAL_MACHINE, kHttp);
    m_registry.Track(HKEY_LOCAL_MACHINE, kCommand);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\ddeexec");
    const std::wstring command = L"\"" + ui::WindowsPath(ui::Env("TESSARO_URL_RECORDER")) + L"\" \"%1\"";
    ASSERT_EQ(SHSetValueW(HKEY_LOCAL_MACHINE, kHttp, L"URL Protocol", REG_SZ, L"", sizeof(wchar_t)), ERROR_SUCCESS);
    ASSERT_EQ(SHSetValueW(HKEY_LOCAL_MACHINE, kCommand, nullptr, REG_SZ, command.c_str(),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    DeleteFileW(m_opened.c_str());
    DeleteFileW(ServedPath().c_str());
  }

  static std::wstring ServedPath() {
    return ts::VendorContentPath("download" + Narrow(RezIru::ProgramDownloadPath(RezIru::ThisBuildArch())));
  }
  void Serve(const std::string& bytes) { ASSERT_TRUE(ts::WriteFileBytes(ServedPath(), bytes)); }

  // The access log's requests for a program file ("/killer/..."), as "METHOD TARGET STATUS".
  static std::vector<std::string> ProgramRequests() {
    std::vector<std::string> requests;
    const std::string log = test::ReadFileBytes(ui::WindowsPath(ui::Env("NET_VENDOR_ACCESS_LOG")));
    for (size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1) {
      std::vector<std::string> fields;
      for (size_t f = at, tab; f <= nl; f = tab + 1) {
        tab = log.find('\t', f);
        if (tab == std::string::npos || tab > nl) tab = nl;
        fields.push_back(log.substr(f, tab - f));
      }
      if (fields.size() >= 3 && fields[1].rfind("/killer/", 0) == 0)
        requests.push_back(fields[0] + " " + fields[1] + " " + fields[2]);
    }
    return requests;
  }

  // The program requests once there are at least count of them (or after 20 s): the server may log a request
  // only when its answer is over, and the program stops reading after 512 bytes.
  static std::vector<std::string> ProgramRequestsOnceThereAre(size_t count) {
    std::vector<std::string> requests;
    ui::WaitUntil([&] { return (requests = ProgramRequests()).size() >= count; }, 20000);
    return requests;
  }

  // The lines the recorder wrote, once there are at least count of them (or after 20 s).
  std::vector<std::string> Opened(size_t count) const {
    std::vector<std::string> lines;
    ui::WaitUntil(
        [&] {
          lines.clear();
          const std::string all = test::ReadFileBytes(m_opened);
          for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(all.substr(at, nl - at));
          return lines.size() >= count;
        },
        20000);
    return lines;
  }

  test::ProgramCopy m_copy{L"tessaro-update"};
  test::RegistryGuard m_registry;
  std::string m_program;
  std::wstring m_opened;
};

TEST_F(UpdateAtStartUp, TheSameProgramOnTheServerLetsTheWindowComeUpWithoutAQuestion) {
  Serve(m_program);
  const size_t before = ProgramRequests().size();
  ui::Process app = ui::Process::Start(m_copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 30000);
  ASSERT_NE(dlg, nullptr) << "the window comes up once the check is done";
  EXPECT_FALSE(ui::HasTopWindowTitled(app.Id(), L"Tessaro"));
  const std::vector<std::string> requests = ProgramRequestsOnceThereAre(before + 1);
  ASSERT_EQ(requests.size(), before + 1) << "the check asked the server once";
  EXPECT_EQ(requests.back(), "GET " + Narrow(RezIru::ProgramDownloadPath(RezIru::ThisBuildArch())) + " 200");
}

TEST_F(UpdateAtStartUp, ANewerProgramAsksCancelEndsTheProgramOkOpensTheDownloadToo) {
  Serve(NextBuild(m_program));
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    ui::Process app = ui::Process::Start(m_copy.exe());
    ASSERT_TRUE(app);
    ui::ProcessGuard guard(app);
    HWND box = ui::WaitForWindow(app.Id(), L"Tessaro", 30000);
    ASSERT_NE(box, nullptr) << "the question";
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "owner-less";
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
    EXPECT_EQ(ui::WaitForWindow(app.Id(), kTitle, 0), nullptr) << "the check runs before the window shows";
    EXPECT_EQ(ui::AnswerMessageBox(app.Id(), L"Tessaro", L"", button, 5000), kQuestion);
    DWORD code = 99;
    ASSERT_TRUE(app.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
  }
  // Cancel opened nothing: the one line is OK's, this build's program on the download server.
  const std::vector<std::string> opened = Opened(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Narrow(kDownloadUrl));
}

TEST_F(UpdateAtStartUp, TheOfflineKitNeverAsksTheServer) {
  Serve(NextBuild(m_program));  // what would end an online start with the question
  ASSERT_TRUE(m_copy.AddFile(L"version.dat"));
  const size_t before = ProgramRequests().size();
  ui::Process app = ui::Process::Start(m_copy.exe());
  ASSERT_TRUE(app);
  ui::ProcessGuard guard(app);
  ASSERT_NE(ui::WaitForWindow(app.Id(), kTitleOffline, 30000), nullptr);
  EXPECT_FALSE(ui::HasTopWindowTitled(app.Id(), L"Tessaro"));

  // An online start after it asks once: when its request is in the log, any of the offline start's would be too.
  Serve(m_program);
  test::ProgramCopy online(L"tessaro-update-online");
  ASSERT_TRUE(online.ok());
  ui::Process control = ui::Process::Start(online.exe());
  ASSERT_TRUE(control);
  ui::ProcessGuard controlGuard(control);
  ASSERT_NE(ui::WaitForWindow(control.Id(), kTitle, 30000), nullptr);
  EXPECT_EQ(ProgramRequestsOnceThereAre(before + 1).size(), before + 1) << "the online start's request alone";
}

}  // namespace
