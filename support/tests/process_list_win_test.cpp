// The process list with more processes than its first guess of 220, and the image path of one of them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/path_win.h"
#include "support/process_list_win.h"

namespace RezIru {
namespace {

// Idle children (support_idle_child.exe beside this test) that wait on one pipe; closing it ends them all.
class IdleChildren {
public:
  IdleChildren() {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read_, &write_, &inherit, 0)) return;
    SetHandleInformation(write_, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    image_ = self;
    image_.resize(image_.find_last_of(L'\\') + 1);
    image_ += L"support_idle_child.exe";
  }
  ~IdleChildren() {
    CloseHandle(write_);  // every child reads the end of its input and exits
    for (HANDLE p : processes_) {
      if (WaitForSingleObject(p, 30000) != WAIT_OBJECT_0) TerminateProcess(p, 1);
      CloseHandle(p);
    }
    CloseHandle(read_);
  }

  bool Start(int count) {
    for (int i = 0; i < count; ++i) {
      STARTUPINFOW si = {sizeof si};
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = read_;
      PROCESS_INFORMATION pi = {};
      std::wstring commandLine = L"\"" + image_ + L"\"";
      if (!CreateProcessW(image_.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &si, &pi))
        return false;
      CloseHandle(pi.hThread);
      processes_.push_back(pi.hProcess);
      ids_.push_back(pi.dwProcessId);
    }
    return true;
  }

  const std::vector<DWORD>& Ids() const { return ids_; }
  const std::wstring& Image() const { return image_; }

private:
  HANDLE read_ = nullptr, write_ = nullptr;
  std::wstring image_;
  std::vector<HANDLE> processes_;
  std::vector<DWORD> ids_;
};

TEST(ProcessList, ListsMoreThanItsFirstGuessWhole) {
  IdleChildren children;
  // About 20 s under Wine for 240 children.
  ASSERT_TRUE(children.Start(240)) << GetLastError();

  CProcessList list;
  ASSERT_EQ(S_OK, list.EnumerateProcesses());
  ASSERT_GT(list.Count(), CProcessList::kInitialCount);
  std::vector<DWORD> listed;
  for (size_t i = 0; i < list.Count(); ++i) listed.push_back(list.ProcessId(i));
  std::sort(listed.begin(), listed.end());
  size_t missing = 0;
  for (DWORD id : children.Ids()) missing += !std::binary_search(listed.begin(), listed.end(), id);
  EXPECT_EQ(0u, missing);
  EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), GetCurrentProcessId()));

  // The image path of one child, at the cursor.
  size_t index = 0;
  while (index < list.Count() && list.ProcessId(index) != children.Ids().back()) ++index;
  ASSERT_TRUE(list.SetCursor(index));
  EXPECT_FALSE(list.SetCursor(list.Count()));
  EXPECT_EQ(index, list.Cursor());
  std::wstring image;
  ASSERT_EQ(S_OK, list.GetProcessImagePath(&image));
  std::wstring expected = children.Image();
  NormalizePath(image);
  NormalizePath(expected);
  EXPECT_EQ(expected, image);
}

}  // namespace
}  // namespace RezIru
