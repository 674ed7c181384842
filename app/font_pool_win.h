// The process-wide font cache: fonts made from one base (the default GUI font as Tahoma, height -11), keyed by
// their variant bits. Created on first use and never destroyed; the dialog thread and the engine's thread use
// it at once, so every look-up takes its lock.
#pragma once

#include <windows.h>

#include <map>

class TmFontPool {
public:
  // Key bits: 0 italic, 1 underline, 2 bold; bits 8-15 a signed amount subtracted from the base height.
  static constexpr WORD kUnderline = 0x0002;
  static constexpr WORD kTitle = 0x0A00;  // 10 pixels larger

  static TmFontPool& Instance();

  // The cached font of the key, made on first request; null (and nothing cached) when creation fails.
  HFONT Get(WORD key);
  // The LOGFONT the key stands for.
  LOGFONTW Describe(WORD key) const;

private:
  TmFontPool();
  TmFontPool(const TmFontPool&) = delete;
  TmFontPool& operator=(const TmFontPool&) = delete;

  CRITICAL_SECTION m_lock;
  LOGFONTW m_base = {};
  std::map<WORD, HFONT> m_fonts;
};
