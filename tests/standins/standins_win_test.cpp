// The runtime installers' stand-ins, started as the game repair starts an installer: each appends its own file
// name (whatever it is called, without its folder) to TESSARO_URL_LOG and succeeds; the package is text, no program.
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring StandIns() {
  wchar_t folder[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TESSARO_STANDINS", folder, MAX_PATH);
  return folder;
}

// ShellExecuteEx "open" without parameters, as the repair does; the exit code, or -1 when it did not start.
long long OpenAndWait(const std::wstring& path) {
  SHELLEXECUTEINFOW info = {sizeof info};
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info) || !info.hProcess) return -1;
  WaitForSingleObject(info.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return code;
}

TEST(StandIns, RecordTheirOwnFileNameAndSucceed) {
  ASSERT_FALSE(StandIns().empty()) << "TESSARO_STANDINS names the build's bin/standins";
  test::ScratchFolder scratch;
  const std::wstring log = scratch.Path(L"started.log");
  ASSERT_TRUE(test::WriteFileBytes(log, "earlier line\n"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"TESSARO_URL_LOG", log.c_str()));
  // A copy under another name, in a folder with a blank: the name comes from the running file itself.
  const std::wstring renamed = scratch.Path(L"setup copy.exe");
  ASSERT_TRUE(CopyFileW((StandIns() + L"\\dxwebsetup.exe").c_str(), renamed.c_str(), FALSE));

  EXPECT_EQ(OpenAndWait(StandIns() + L"\\dxwebsetup.exe"), 0);
  EXPECT_EQ(OpenAndWait(StandIns() + L"\\vcredist2005.exe"), 0);
  EXPECT_EQ(OpenAndWait(renamed), 0);
  EXPECT_EQ(test::ReadFileBytes(log), "earlier line\ndxwebsetup.exe\nvcredist2005.exe\nsetup copy.exe\n");

  // A log that cannot be written is a failure the caller sees; no log at all is nothing to record.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TESSARO_URL_LOG", scratch.Path(L"missing\\started.log").c_str()));
  EXPECT_EQ(OpenAndWait(renamed), 1);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TESSARO_URL_LOG", nullptr));
  EXPECT_EQ(OpenAndWait(renamed), 0);
  EXPECT_EQ(test::ReadFileBytes(log), "earlier line\ndxwebsetup.exe\nvcredist2005.exe\nsetup copy.exe\n");
}

TEST(StandIns, ThePackageIsAFewBytesOfText) {
  const std::string bytes = test::ReadFileBytes(StandIns() + L"\\xliveredist.msi");
  ASSERT_FALSE(bytes.empty());
  EXPECT_LT(bytes.size(), 256u);
  for (char c : bytes) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
}

}  // namespace
