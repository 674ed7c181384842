/*
 * Paints the main dialog's whole background from back to front: the button-face fill, the bottom
 * band, the banner, the top band, then the large icon and the title line. Each band is a filled
 * rectangle plus a line drawn with the DC's current pen. Returning 1 marks the erase as done.
 */
#include "app/main_background_win.h"

#include <string>

#include "app/font_pool_win.h"
#include "app/gdi_select_win.h"
#include "app/service_number.h"

namespace {

void FillBand(HDC dc, int top, int width, int lineY) {
  RECT band = {0, top, width, top + kBandHeight};
  RezIru::GdiObject brush(CreateSolidBrush(kBandColor));
  FillRect(dc, &band, static_cast<HBRUSH>(brush.get()));
  MoveToEx(dc, 0, lineY, nullptr);
  LineTo(dc, width, lineY);
}

// A missing bitmap, unreadable bitmap info or no memory DC skips the banner silently; the inner
// scope ends the selection before DeleteDC.
void DrawBanner(HDC dc, HBITMAP banner, int x, int y) {
  if (!banner) return;
  BITMAP info = {};
  if (!GetObjectW(banner, sizeof info, &info)) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  {
    SelectInDc selected(memory, banner);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
}

}  // namespace

LRESULT PaintMainBackground(HWND wnd, HDC dc, HBITMAP banner, HICON bigIcon) {
  RECT client;
  GetClientRect(wnd, &client);
  const int w = client.right, h = client.bottom;

  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // The bottom band is painted before the banner, so the banner at (w - 100, h - 33) lands on top
  // of it.
  FillBand(dc, h - kBandHeight, w, h - kBandHeight);
  DrawBanner(dc, banner, w - kBannerWidth, h - kBannerHeight);
  FillBand(dc, 0, w, kBandHeight);
  if (bigIcon) DrawIconEx(dc, 10, 5, bigIcon, 0, 0, 0, nullptr, DI_NORMAL);

  std::wstring title = std::wstring(L"vorna免费杀毒Tessaro(QQ:") + kServiceNumber + L")";
  RECT line = {50, 0, w - 50, kBandHeight};
  SelectInDc font(dc, TmFontPool::Instance().Get(TmFontPool::kTitle));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, title.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetBkMode(dc, oldMode);
  return 1;
}
