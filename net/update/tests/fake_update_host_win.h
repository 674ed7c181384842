// Test host of the engine download and the kit: records the log lines and the boxes, answers every box OK.
#pragma once

#include <string>
#include <vector>

#include "net/update/update_host_win.h"

namespace test {

struct RecordedBox {
  std::wstring text, caption;
  UINT type;
};

class FakeUpdateHost : public IUpdateHost {
public:
  void Log(const wchar_t* message) override { lines.push_back(message); }
  int Box(const wchar_t* text, const wchar_t* caption, UINT type) override {
    boxes.push_back({text, caption, type});
    return IDOK;
  }

  bool Logged(const std::wstring& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  std::vector<std::wstring> BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const auto& b : boxes) texts.push_back(b.text);
    return texts;
  }

  std::vector<std::wstring> lines;
  std::vector<RecordedBox> boxes;
};

}  // namespace test
