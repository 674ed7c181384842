// What the repair sequence needs of its host (the main dialog, or a test's fake): the message log, the repair
// list, questions and the user's wish to stop. The Tools.log text is process-wide (support/win/tools_log_win.h).
#pragma once

#include <windows.h>

constexpr wchar_t kQuestionTitle[] = L"vorna免费杀毒";

enum class AskButtons { kYesNo, kOkCancel };  // kOkCancel shows the question icon

struct IRepairHost {
  // One time-stamped line in the message log (and, unless it is a scan line, in the Tools.log text).
  virtual void Log(const wchar_t* message) = 0;
  virtual void AddRepairRow(const wchar_t* label, const wchar_t* state) = 0;
  // An owner-less message box with this title, text and buttons; true for Yes or OK.
  virtual bool Ask(const wchar_t* title, const wchar_t* text, AskButtons buttons) = 0;
  // The repair sequence's question: Yes/No, titled "vorna免费杀毒".
  bool AskYesNo(const wchar_t* question) { return Ask(kQuestionTitle, question, AskButtons::kYesNo); }
  // Checked between the steps: a stopped sequence ends before its next step.
  virtual bool StopRequested() = 0;

protected:
  ~IRepairHost() = default;
};

constexpr wchar_t kRepaired[] = L"已修复";
constexpr wchar_t kRepairFailed[] = L"修复失败";
