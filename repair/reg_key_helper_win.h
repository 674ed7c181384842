// An owned registry key with string reads of any length.
#pragma once

#include <windows.h>
#include <string>

#include "support/win/handle_win.h"

class CRegKeyHepler {
public:
  CRegKeyHepler() = default;
  CRegKeyHepler(const CRegKeyHepler&) = delete;
  CRegKeyHepler& operator=(const CRegKeyHepler&) = delete;
  virtual ~CRegKeyHepler() = default;

  LONG Open(HKEY root, const wchar_t* path, REGSAM access);
  // Takes ownership of an open key.
  void Attach(HKEY key) { m_key.reset(key); }
  HKEY Detach() { return m_key.release(); }
  HKEY Get() const { return m_key.get(); }
  void Close() { m_key.reset(); }

  // Reads a REG_SZ or REG_EXPAND_SZ value (unexpanded; the empty name is the default value) into out.
  // Returns 0, or the Windows error: ERROR_INVALID_DATA (13) for another type, an odd byte size or data that
  // does not end in a NUL. out is assigned only on success.
  LONG QueryStringValue(const wchar_t* name, std::wstring& out) const;

private:
  RezIru::RegKey m_key;
};
