/*
 * Hands out fonts derived from one base LOGFONT, creating each key's variant once under a lock and
 * keeping it for the life of the process.
 */
#include "app/font_pool_win.h"

#include <cwchar>

#include "support/win/section_lock_win.h"

TmFontPool& TmFontPool::Instance() {
  static TmFontPool* pool = new TmFontPool;  // never destroyed: its fonts may be selected until the process ends
  return *pool;
}

TmFontPool::TmFontPool() {
  InitializeCriticalSection(&m_lock);
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof m_base, &m_base);
  wcsncpy(m_base.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
  m_base.lfFaceName[LF_FACESIZE - 1] = L'\0';
  m_base.lfHeight = -11;
}

LOGFONTW TmFontPool::Describe(WORD key) const {
  LOGFONTW font = m_base;
  font.lfItalic = (key & 0x0001) ? TRUE : FALSE;
  font.lfUnderline = (key & 0x0002) ? TRUE : FALSE;
  font.lfWeight = (key & 0x0004) ? FW_BOLD : FW_NORMAL;
  // The high byte is signed. Key 0x0A00 gives -11 - 10 = -21, a larger font, while 0xFE00 gives
  // -11 + 2 = -9.
  font.lfHeight = m_base.lfHeight - static_cast<signed char>(key >> 8);
  return font;
}

HFONT TmFontPool::Get(WORD key) {
  RezIru::SectionLock lock(&m_lock);
  HFONT font = nullptr;
  auto found = m_fonts.find(key);
  if (found != m_fonts.end()) {
    font = found->second;
  } else {
    LOGFONTW description = Describe(key);
    font = CreateFontIndirectW(&description);
    // A failed creation caches nothing, so the next request for that key tries again.
    if (font) m_fonts[key] = font;
  }
  return font;
}
