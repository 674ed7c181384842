// The engine download's and the offline kit's way to the window: their lines go to the message log of the view
// they run for, their boxes are owner-less, as every box of theirs has been.
#pragma once

#include <windows.h>

#include "net/update/update_host_win.h"
#include "repair/repair_host_win.h"

class CViewUpdateHost : public IUpdateHost {
public:
  explicit CViewUpdateHost(IRepairHost& view) : m_view(view) {}
  void Log(const wchar_t* message) override { m_view.Log(message); }
  int Box(const wchar_t* text, const wchar_t* caption, UINT type) override {
    return MessageBoxW(nullptr, text, caption, type);
  }

private:
  IRepairHost& m_view;
};
