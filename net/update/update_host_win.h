// What the engine download and the offline kit need of their caller (the main dialog, the first-aid pass, or a
// test's fake): the message log and owner-less message boxes.
#pragma once

#include <windows.h>

struct IUpdateHost {
  // One time-stamped line in the message log (and in the Tools.log text).
  virtual void Log(const wchar_t* message) = 0;
  // An owner-less message box (MessageBoxW(nullptr, ...)); the button pressed.
  virtual int Box(const wchar_t* text, const wchar_t* caption, UINT type) = 0;

protected:
  ~IUpdateHost() = default;
};
