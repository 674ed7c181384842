// The main dialog's background: two light-blue bands with their lines, the banner, the large icon and the title
// line with the customer-service number.
#pragma once

#include <windows.h>

constexpr COLORREF kBandColor = 0xFFEFDE;  // RGB(222, 239, 255)
constexpr int kBandHeight = 40;
constexpr int kBannerWidth = 100;          // the banner is drawn unscaled at (W - 100, H - 33)
constexpr int kBannerHeight = 33;

// Paints the whole client area of wnd into dc. Returns 1 (background erased).
LRESULT PaintMainBackground(HWND wnd, HDC dc, HBITMAP banner, HICON bigIcon);
