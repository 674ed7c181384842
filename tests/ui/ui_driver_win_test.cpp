// The driver's own mechanics, on windows of this process (the same calls work across processes).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <process.h>

#include <string>

#include "tests/ui/ui_driver_win.h"

namespace {

// answer is written by the box's thread once the box closes.
struct BoxResult {
  const wchar_t* title;
  const wchar_t* text;
  int answer = 0;
};

// MessageBoxW blocks its thread until answered, so each box runs on its own thread while the test
// thread answers it.
unsigned __stdcall ShowBox(void* arg) {
  auto* r = static_cast<BoxResult*>(arg);
  r->answer = MessageBoxW(nullptr, r->text, r->title, MB_YESNO | MB_ICONQUESTION);
  return 0;
}

TEST(UiDriver, AnswersAnOwnerlessMessageBoxByTitleAndText) {
  // Both boxes have the same text, so only the title can tell them apart.
  BoxResult other{L"别的标题", L"检测到异常, 是否修复?"};
  BoxResult wanted{L"vorna免费杀毒", L"检测到异常, 是否修复?"};
  HANDLE t1 = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ShowBox, &other, 0, nullptr));
  HANDLE t2 = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ShowBox, &wanted, 0, nullptr));
  ASSERT_TRUE(t1 && t2);

  std::wstring text = ui::AnswerMessageBox(GetCurrentProcessId(), L"vorna免费杀毒", L"是否修复", IDNO, 10000);
  EXPECT_EQ(text, L"检测到异常, 是否修复?");
  EXPECT_EQ(WaitForSingleObject(t2, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(wanted.answer, IDNO);
  // A 200 ms wait that times out shows the box with the other title was left open.
  EXPECT_EQ(WaitForSingleObject(t1, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "the other box must stay open";

  // An empty textPart matches any text, so only the title selects this box.
  EXPECT_EQ(ui::AnswerMessageBox(GetCurrentProcessId(), L"别的标题", L"", IDYES, 10000), other.text);
  EXPECT_EQ(WaitForSingleObject(t1, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(other.answer, IDYES);
  CloseHandle(t1);
  CloseHandle(t2);

  // With no box of that title left, the 300 ms wait ends with an empty text.
  EXPECT_EQ(ui::AnswerMessageBox(GetCurrentProcessId(), L"vorna免费杀毒", L"", IDYES, 300), L"") << "no box left";
}

TEST(UiDriver, ReadsListViewCellsAndCheckStates) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  // A hidden popup of this process; ListViewCell still goes through OpenProcess and remote memory,
  // here with this process's own id.
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH;
    col.cx = 100;
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  // 3000 characters stay under the 4095-character cap, so the whole text must come back.
  std::wstring longText(3000, L'长');
  const wchar_t* texts[] = {L"危险", longText.c_str()};
  for (int r = 0; r < 2; ++r) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<wchar_t*>(L"row");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(texts[r]);
    SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
  }
  LVITEMW tick = {};
  tick.stateMask = LVIS_STATEIMAGEMASK;
  tick.state = INDEXTOSTATEIMAGEMASK(2);
  // Row 1 gets state image 2; row 0 keeps image 1, which the checkbox style gives unticked rows.
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&tick));

  EXPECT_EQ(ui::ListViewRowCount(list), 2);
  EXPECT_EQ(ui::ListViewCell(list, 0, 1), L"危险");
  EXPECT_EQ(ui::ListViewCell(list, 1, 1), longText);
  EXPECT_EQ(ui::ListViewCheckState(list, 0), 1);
  EXPECT_EQ(ui::ListViewCheckState(list, 1), 2);
  DestroyWindow(list);
}

// The Unix path of a file this test makes beside its own program (Wine shows the Unix root as drive Z:).
TEST(UiDriver, WindowsPathOfAUnixPath) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring program(self);
  ASSERT_EQ(program.compare(0, 3, L"Z:\\"), 0) << "started from the Unix file system";
  // The blank and the process id in the folder name test quoting and keep parallel runs apart.
  const std::wstring folder =
      program.substr(0, program.find_last_of(L'\\')) + L"\\ui driver " + std::to_wstring(GetCurrentProcessId());
  const std::wstring file = folder + L"\\Tessaro.exe";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  std::string unixPath;
  // Dropping "Z:" leaves "\...", which becomes the Unix path; ASCII only, because WindowsPath
  // widens each byte on its own.
  for (wchar_t c : file.substr(2)) {
    ASSERT_LT(c, 0x80) << "an ASCII checkout path";
    unixPath += c == L'\\' ? '/' : static_cast<char>(c);
  }
  EXPECT_EQ(ui::WindowsPath(unixPath), file);
  EXPECT_NE(GetFileAttributesW(ui::WindowsPath(unixPath).c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());

  EXPECT_EQ(ui::WindowsPath("C:\\x\\y.exe"), L"C:\\x\\y.exe");
}

}  // namespace
