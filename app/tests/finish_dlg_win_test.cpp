// The finish dialog run modally from the real resources; another thread reads its texts and presses its buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "app/ok_dlg_win.h"
#include "app/resource.h"
#include "app/service_number.h"
#include "app/tests/link_fixture_win.h"
#include "support/win/tools_log_win.h"
#include "app/web_links_win.h"

namespace {

// The vendor's 32-bit product keeps its key in the 32-bit view: under Wow6432Node for a 64-bit program.
#if defined(_WIN64)
const wchar_t kProductKey[] = L"SOFTWARE\\Wow6432Node\\VlQA";
#else
const wchar_t kProductKey[] = L"SOFTWARE\\VlQA";
#endif

// What one run of the finish dialog returned, plus the outcome and offer texts the closer thread
// read while it was up; both texts stay empty if that thread never found the dialog.
struct Shown {
  INT_PTR result = 0;
  std::wstring outcome, offer;
};

// Runs the dialog on this thread and presses button once it is up; pressLink first clicks the Tools.log link.
Shown RunFinish(LONG stopped, int button, bool pressLink = false) {
  Shown shown;
  // Run blocks this thread until the dialog closes, so a second thread finds the dialog by its
  // title in this process and answers it; the lambda writes into shown by reference.
  std::thread closer([&] {
    if (pressLink) {
      HWND dlg = ui::WaitForWindow(GetCurrentProcessId(), L"注意", 20000);
      HWND link = GetDlgItem(dlg, IDC_FINISH_LOG_LINK);
      // A press at (2,2) lands inside the link control; the down and up pair is sent directly to
      // it, before AnswerDialog presses the button.
      SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
      SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }
    // texts follows the order of the ids given, so texts[0] is the outcome line and texts[1] the
    // offer.
    ui::AnsweredDialog answer =
        ui::AnswerDialog(GetCurrentProcessId(), L"注意", {IDC_FINISH_OUTCOME, IDC_FINISH_OFFER}, button, 20000);
    if (answer.found) {
      shown.outcome = answer.texts[0];
      shown.offer = answer.texts[1];
    }
  });
  // The dialog takes the stop flag by address; in the table, 0 gives the completed prefix and 1
  // the stopped one.
  volatile LONG flag = stopped;
  COKDlg dlg;
  shown.result = dlg.Run(nullptr, &flag);
  // Joined before returning because the thread still holds a reference to shown.
  closer.join();
  return shown;
}

class FinishDialog : public ::testing::Test {
protected:
  void SetUp() override {
    m_guard.Track(HKEY_LOCAL_MACHINE, kProductKey);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_folder = std::wstring(temp) + L"tessaro-vlqa";
    // An existing folder makes CreateDirectoryW fail, which is harmless here because only the path
    // is used.
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_exe = m_folder + L"\\vlqa.exe";
  }
  void TearDown() override {
    DeleteFileW(m_exe.c_str());
    RemoveDirectoryW(m_folder.c_str());
  }
  // The installed state the offer test needs: a two-byte file named vlqa.exe in the folder and
  // Install Path naming that folder; removing or spoiling any part switches the offer.
  void Installed() {
    ASSERT_TRUE(test::WriteFileBytes(m_exe, "MZ"));
    test::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"Install Path", m_folder);
  }

  test::RegistryGuard m_guard;
  std::wstring m_folder, m_exe;
};

const wchar_t kInstalledOffer[] = L"vorna杀毒完全免费，无需激活码.与世界级别的杀毒引擎合作,杀毒更有保证！";
const wchar_t kUpgradeOffer[] = L"是否立即升级为完整版vorna免费杀毒？杀毒更有保证！";

TEST_F(FinishDialog, TextsFollowTheStopFlagAndTheProduct) {
  Installed();
  const std::wstring folder = m_folder;
  // The folder plus a backslash and 300 characters is longer than MAX_PATH (260), for the row that
  // expects such a path to count as not installed.
  const std::wstring tooLong = folder + L"\\" + std::wstring(300, L'x');
  struct Row {
    const char* what;
    LONG stopped;
    // The three arguments let capture-free lambdas reach the folder, the long path and the exe,
    // since only capture-free lambdas convert to this function pointer.
    void (*prepare)(const std::wstring& folder, const std::wstring& extra, const std::wstring& exe);
    std::wstring extra;
    const wchar_t* prefix;
    const wchar_t* offer;
  } rows[] = {
      {"installed, completed", 0, [](const std::wstring&, const std::wstring&, const std::wstring&) {}, L"",
       L"急救完成，", kInstalledOffer},
      {"installed, stopped", 1, [](const std::wstring&, const std::wstring&, const std::wstring&) {}, L"",
       L"用户终止，", kInstalledOffer},
      {"no key", 0, [](const std::wstring&, const std::wstring&, const std::wstring&) {
         SHDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
       }, L"", L"急救完成，", kUpgradeOffer},
      {"no value", 0, [](const std::wstring&, const std::wstring&, const std::wstring&) {
         test::DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, L"Install Path");
       }, L"", L"急救完成，", kUpgradeOffer},
      {"no vlqa.exe", 1, [](const std::wstring&, const std::wstring&, const std::wstring& exe) {
         DeleteFileW(exe.c_str());
       }, L"", L"用户终止，", kUpgradeOffer},
      {"the path as REG_BINARY", 0, [](const std::wstring& f, const std::wstring&, const std::wstring&) {
         test::SetRaw(HKEY_LOCAL_MACHINE, kProductKey, L"Install Path", REG_BINARY, f.c_str(),
                      static_cast<DWORD>((f.size() + 1) * sizeof(wchar_t)));
       }, L"", L"急救完成，", kUpgradeOffer},
      {"a path over 260 characters", 0, [](const std::wstring&, const std::wstring& x, const std::wstring&) {
         test::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"Install Path", x);
       }, tooLong, L"急救完成，", kUpgradeOffer},
  };
  for (const Row& r : rows) {
    // Each row starts from a fully installed state, so damage from the previous row's prepare does
    // not carry into the next.
    Installed();
    r.prepare(folder, r.extra, m_exe);
    Shown shown = RunFinish(r.stopped, IDCANCEL);
    // IDCANCEL is 2, so a cancelled dialog returns 2 whatever the texts.
    EXPECT_EQ(shown.result, 2) << r.what;
    // The outcome line is the prefix, the service number text and one trailing space.
    EXPECT_EQ(shown.outcome, std::wstring(r.prefix) + L"客服QQ:" + kServiceNumber + L" ") << r.what;
    EXPECT_EQ(shown.offer, r.offer) << r.what;
  }
}

TEST_F(FinishDialog, OkOpensTheOfferOnTheConfiguredHostsAndCancelOpensNothing) {
  link_test::RecordedOpens opens;
  struct Row {
    bool installed;
    int button;
    INT_PTR result;
  } rows[] = {{false, IDCANCEL, 2}, {true, IDOK, 1}, {false, IDOK, 1}};
  size_t opened = 0;
  for (const Row& r : rows) {
    if (r.installed) Installed();
    else SHDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
    EXPECT_EQ(RunFinish(0, r.button).result, r.result) << r.installed << " " << r.button;
    // Each page opens in a recorder process of its own: wait for its line, or two could be written in any order.
    if (r.button == IDOK) opens.Lines(++opened);
  }
  // Had the cancelled run opened anything, its line would come first.
  EXPECT_EQ(opens.Lines(2), (std::vector<std::string>{link_test::Narrow(WebSiteUrl(L"/zt/ztmfsd.html?fr=Tessaro")),
                                                      link_test::Narrow(DownloadUrl(L"/partner/vlqainst_osok.exe"))}));
}

TEST_F(FinishDialog, LogLinkOpensTheFileThatTheFlushWrites) {
  link_test::RecordedOpens opens;
  // The log is reset and flushed first so that the file the link opens exists.
  ResetToolsLog();
  ASSERT_TRUE(FlushToolsLog());
  // The link is pressed before IDCANCEL, so a result of 2 shows the link left the dialog open.
  EXPECT_EQ(RunFinish(0, IDCANCEL, true).result, 2) << "the dialog stays open after the link";
  auto lines = opens.Lines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], link_test::Narrow(ToolsLogPath()));
  // The file is still there after the recorder was handed its path.
  EXPECT_NE(GetFileAttributesW(ToolsLogPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
