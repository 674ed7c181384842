// A hyperlink made from an existing static: underlined text, blue (red while the mouse is over it), a hand cursor,
// and a click that sends the static's command to its parent.
#pragma once

#include <windows.h>

class CSimpleLink {
public:
  static constexpr COLORREF kNormalColor = 0xA56430;  // RGB(48, 100, 165)
  static constexpr COLORREF kHoverColor = 0x0000FF;   // RGB(255, 0, 0)

  CSimpleLink() = default;
  CSimpleLink(const CSimpleLink&) = delete;
  CSimpleLink& operator=(const CSimpleLink&) = delete;
  virtual ~CSimpleLink();

  bool Subclass(HWND wnd);
  void SetBackgroundColor(COLORREF color) { m_background = color; }
  bool IsHovering() const { return m_hover != 0; }

protected:
  virtual bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc);
  void Unsubclass();

  HWND m_hWnd = nullptr;
  WNDPROC m_previous = nullptr;
  int m_hover = 0;
  COLORREF m_background = GetSysColor(COLOR_BTNFACE);
};
