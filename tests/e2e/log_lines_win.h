// The main dialog's message log as another process reads it: messages without their time stamps and line
// ends, oldest first.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/ui/ui_driver_win.h"

namespace test {

inline std::vector<std::wstring> LogMessages(HWND dlg) {
  std::vector<std::wstring> out;
  for (const auto& line : ui::ListBoxLines(GetDlgItem(dlg, IDC_LOG_BOX))) {
    std::wstring m = line.substr(20, line.size() - 23);
    while (!m.empty() && m.back() == L'\n') m.pop_back();
    out.insert(out.begin(), m);
  }
  return out;
}

}  // namespace test
