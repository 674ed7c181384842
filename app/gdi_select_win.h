// Selects a GDI object into a device context for one scope and puts the previous one back.
#pragma once

#include <windows.h>

#include "support/win/handle_win.h"

class SelectInDc {
public:
  SelectInDc(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(object ? SelectObject(dc, object) : nullptr) {}
  ~SelectInDc() {
    if (m_previous) SelectObject(m_dc, m_previous);
  }
  SelectInDc(const SelectInDc&) = delete;
  SelectInDc& operator=(const SelectInDc&) = delete;

private:
  HDC m_dc;
  HGDIOBJ m_previous;
};
