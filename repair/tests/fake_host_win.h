// A repair host without a window: records what the sequence shows, answers its questions from a script, and
// copies log lines into the Tools.log text as the dialog's log does.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include "repair/repair_host_win.h"
#include "support/win/log_line_win.h"

namespace test {

class FakeHost : public IRepairHost {
public:
  // Every event in order: "log:<message>", "row:<label>|<state>", "ask:<title>|<text>".
  std::vector<std::wstring> events;
  std::map<std::wstring, bool> answers;  // the answer to the question with this text
  bool answer = false;                   // the answer to every other question
  int stopAfterLogs = -1;        // ask to stop once this many lines were logged

  void Log(const wchar_t* message) override {
    events.push_back(std::wstring(L"log:") + message);
    ++m_logs;
    Forward(L"%s", message);
  }
  void AddRepairRow(const wchar_t* label, const wchar_t* state) override {
    events.push_back(std::wstring(L"row:") + label + L"|" + state);
  }
  bool Ask(const wchar_t* title, const wchar_t* text, AskButtons) override {
    events.push_back(std::wstring(L"ask:") + title + L"|" + text);
    auto it = answers.find(text);
    return it != answers.end() ? it->second : answer;
  }
  bool StopRequested() override { return stopAfterLogs >= 0 && m_logs >= stopAfterLogs; }

  std::vector<std::wstring> Only(const wchar_t* kind) const {
    std::vector<std::wstring> out;
    for (const auto& e : events)
      if (e.compare(0, wcslen(kind), kind) == 0) out.push_back(e.substr(wcslen(kind)));
    return out;
  }

private:
  void Forward(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    RecordLogLineV(format, args);
    va_end(args);
  }
  int m_logs = 0;
};

}  // namespace test
