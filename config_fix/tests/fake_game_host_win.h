// The online-game repair's host without a window: the repair host's fake, plus "flush" and "finish" events for
// Tools.log and the finish dialog.
#pragma once

#include <windows.h>

#include "config_fix/game_repair_win.h"
#include "repair/tests/fake_host_win.h"

namespace test {

class FakeGameHost final : public IGameRepairHost {
public:
  FakeHost fake;  // the events and the answers

  void Log(const wchar_t* message) override { fake.Log(message); }
  void AddRepairRow(const wchar_t* label, const wchar_t* state) override { fake.AddRepairRow(label, state); }
  bool Ask(const wchar_t* title, const wchar_t* text, AskButtons buttons) override {
    return fake.Ask(title, text, buttons);
  }
  bool StopRequested() override { return fake.StopRequested(); }
  void FlushToolsLog() override { fake.events.push_back(L"flush"); }
  void ShowFinishDialog() override { fake.events.push_back(L"finish"); }
};

}  // namespace test
