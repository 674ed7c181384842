// The main dialog's painted background and its links, drawn into memory device contexts and probed pixel by
// pixel, with sizes taken from the real dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "app/font_pool_win.h"
#include "app/main_background_win.h"
#include "app/main_dlg_win.h"
#include "app/resource.h"
#include "app/simple_link_win.h"
#include "app/tests/link_fixture_win.h"
#include "app/tests/no_vendor_server_win.h"
#include "app/web_links_win.h"

namespace {

// A 32-bit top-down DIB selected into a memory DC.
class Canvas {
public:
  // A negative height makes the DIB top-down, so row 0 is the top of the image and pixel (x, y) is
  // m_bits[y * m_width + x]. With 32 bits per pixel and BI_RGB, each pixel is one DWORD and rows
  // have no padding.
  Canvas(int width, int height) : m_width(width), m_height(height) {
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
    m_old = SelectObject(m_dc, m_bitmap);
  }
  // The bitmap is selected out first because GDI does not delete a bitmap that is still selected
  // into a DC.
  ~Canvas() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC dc() const { return m_dc; }
  // GdiFlush makes drawing that GDI still holds in its batch reach the bits before they are read.
  // A DIB pixel is 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the bytes are swapped: 0x00FF0000
  // comes back as RGB(255, 0, 0).
  COLORREF At(int x, int y) const {
    GdiFlush();
    DWORD p = m_bits[y * m_width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // Scans row by row and stops at the first match. Every pixel read flushes, so this suits small
  // canvases such as a link's.
  bool Has(COLORREF color) const {
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x)
        if (At(x, y) == color) return true;
    return false;
  }

private:
  int m_width, m_height;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
  // Set by CreateDIBSection to memory owned by m_bitmap, and valid until the destructor deletes
  // the bitmap.
  DWORD* m_bits = nullptr;
};

class MainWindowPainting : public ::testing::Test {
protected:
  // Runs once before any dialog exists. The content servers must already point at the closed port
  // when the dialog's start-up check runs. The bar and list view classes must be registered, or
  // the template's controls cannot be created.
  static void SetUpTestSuite() {
    test::UseNoVendorServer();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
  }
  void SetUp() override { ASSERT_NE(m_dlg.Create(GetModuleHandleW(nullptr), IDD_MAIN, nullptr), nullptr); }
  void TearDown() override { DestroyWindow(m_dlg.m_hWnd); }
  HWND Item(int id) { return GetDlgItem(m_dlg.m_hWnd, id); }

  CMainDlg m_dlg;
};

// The probes fix the layout. A band runs across the top, with its black line at y = 40 and the
// face colour from y = 41. The same is mirrored at the bottom, with the line at h - 40, and the
// banner sits flush with the bottom-right corner.
TEST_F(MainWindowPainting, BandsLinesBannerIconAndTitle) {
  RECT client;
  GetClientRect(m_dlg.m_hWnd, &client);
  const int w = client.right, h = client.bottom;
  Canvas canvas(w, h);
  const COLORREF face = GetSysColor(COLOR_BTNFACE), black = RGB(0, 0, 0);
  HGDIOBJ font = GetCurrentObject(canvas.dc(), OBJ_FONT);
  EXPECT_EQ(PaintMainBackground(m_dlg.m_hWnd, canvas.dc(), m_dlg.Banner(), m_dlg.BigIcon()), 1);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), font) << "the title font is put back";

  // The banner's own corner pixels, read from the bitmap.
  Canvas banner(kBannerWidth, kBannerHeight);
  {
    // The banner is copied into a 32-bit canvas of its own, so its corner pixels are read in the
    // same format as the painted ones, whatever the banner bitmap's own format is.
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, m_dlg.Banner());
    BitBlt(banner.dc(), 0, 0, kBannerWidth, kBannerHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }

  struct Probe {
    const char* what;
    int x, y;
    COLORREF color;
  } probes[] = {
      {"top band", 4, 20, kBandColor},
      {"top band, right end", w - 4, 38, kBandColor},
      {"line under the top band", 4, 40, black},
      {"face below the top band", 4, 41, face},
      {"face above the bottom band", 4, h - 41, face},
      {"line over the bottom band", 4, h - 40, black},
      {"bottom band", 4, h - 2, kBandColor},
      {"bottom band left of the banner", w - kBannerWidth - 1, h - 20, kBandColor},
      {"banner, top-left corner", w - kBannerWidth, h - kBannerHeight, banner.At(0, 0)},
      {"banner, bottom-right corner", w - 1, h - 1, banner.At(kBannerWidth - 1, kBannerHeight - 1)},
  };
  for (const Probe& p : probes) EXPECT_EQ(canvas.At(p.x, p.y), p.color) << p.what;
  // (26, 21) lies 16 pixels right and down from the icon's origin, inside the icon, so the band
  // colour must not show there.
  EXPECT_NE(canvas.At(26, 21), kBandColor) << "the large icon at (10, 5)";

  // Any black pixel with x from 50 to 199 and y from 5 to 34 counts as title text; both loops stop
  // at the first one.
  bool titleInk = false;
  for (int y = 5; y < 35 && !titleInk; ++y)
    for (int x = 50; x < 200 && !titleInk; ++x) titleInk = canvas.At(x, y) == black;
  EXPECT_TRUE(titleInk) << "the title line";
}

TEST_F(MainWindowPainting, PainterCreatesNothingThatStays) {
  HDC screen = GetDC(m_dlg.m_hWnd);
  // This first paint, outside the count, makes the pool's fonts. After it, any GDI object that a
  // paint leaves behind would raise the count by 50.
  PaintMainBackground(m_dlg.m_hWnd, screen, m_dlg.Banner(), m_dlg.BigIcon());  // the pool's fonts are made once
  DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int i = 0; i < 50; ++i) PaintMainBackground(m_dlg.m_hWnd, screen, m_dlg.Banner(), m_dlg.BigIcon());
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
  ReleaseDC(m_dlg.m_hWnd, screen);
}

TEST_F(MainWindowPainting, LinkTurnsRedOverAndBlueAfterLeaving) {
  HWND link = Item(IDC_LINK_FORUM);
  RECT r;
  GetClientRect(link, &r);
  // Each draw asks the link to paint itself into a fresh canvas through WM_PRINTCLIENT. The canvas
  // comes back through unique_ptr because Canvas owns GDI handles and declares no copy or move of
  // its own.
  auto draw = [&] {
    auto canvas = std::unique_ptr<Canvas>(new Canvas(r.right, r.bottom));
    SendMessageW(link, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->dc()), PRF_CLIENT);
    return canvas;
  };
  auto normal = draw();
  EXPECT_TRUE(normal->Has(RGB(48, 100, 165)));
  EXPECT_FALSE(normal->Has(RGB(255, 0, 0)));
  EXPECT_EQ(normal->At(r.right - 1, r.bottom - 1), kBandColor) << "a link on the band paints the band's colour";

  // A mouse move at (2, 2) over the link switches it to red; the WM_MOUSELEAVE sent below ends the
  // hover.
  SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  auto hover = draw();
  EXPECT_TRUE(hover->Has(RGB(255, 0, 0)));
  EXPECT_FALSE(hover->Has(RGB(48, 100, 165)));

  SendMessageW(link, WM_MOUSELEAVE, 0, 0);
  auto left = draw();
  EXPECT_TRUE(left->Has(RGB(48, 100, 165)));
  EXPECT_FALSE(left->Has(RGB(255, 0, 0)));
}

TEST_F(MainWindowPainting, LinksOpenTheirPagesWhereverTheClickEnds) {
  link_test::RecordedOpens opens;
  size_t clicked = 0;
  for (int id : {IDC_LINK_FORUM, IDC_LINK_SITE, IDC_LINK_COMMUNITY}) {
    HWND link = Item(id);
    // Button down must capture the mouse, so the button up far outside the link still reaches it.
    // The page opens and the capture is released all the same.
    SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(GetCapture(), link) << id;
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(-300, 900));  // far outside the link
    EXPECT_EQ(GetCapture(), nullptr) << id;
    // Each page opens in a recorder process of its own: wait for it, so that the lines keep the clicks' order.
    opens.Lines(++clicked);
  }
  // The site and community links open the same product page; only the forum link has a page of its
  // own.
  const std::string product = link_test::Narrow(WebSiteUrl(L"/zt/ztmfsd.html?fr=vlkill"));
  EXPECT_EQ(opens.Lines(3), (std::vector<std::string>{link_test::Narrow(WebSiteUrl(L"/forum-3-1.html")), product,
                                                      product}));
}

// Key 0 is the base font. The rows expect the low bits to add italic (1), underline (2) and bold
// (4), and the high byte, read as a signed byte, to be taken from the base height. So 0x0A gives
// -11 - 10 = -21, 0xFE (-2) gives -9, and 0xFE07 also sets all three styles.
TEST(FontPool, KeysSelectTheVariantsAndFontsAreCached) {
  TmFontPool& pool = TmFontPool::Instance();
  LOGFONTW base = {};
  ASSERT_TRUE(GetObjectW(pool.Get(0), sizeof base, &base));
  EXPECT_STREQ(base.lfFaceName, L"Tahoma");
  EXPECT_EQ(base.lfHeight, -11);
  struct Row {
    WORD key;
    BYTE italic, underline;
    LONG weight, height;
  } rows[] = {{0x0001, 1, 0, 400, -11}, {0x0002, 0, 1, 400, -11}, {0x0004, 0, 0, 700, -11},
              {0x0A00, 0, 0, 400, -21}, {0xFE07, 1, 1, 700, -9}};
  for (const Row& r : rows) {
    HFONT font = pool.Get(r.key);
    ASSERT_NE(font, nullptr) << r.key;
    // A second Get with the same key must return the same handle, so each key's font is made once.
    EXPECT_EQ(pool.Get(r.key), font) << "cached";
    LOGFONTW f = {};
    GetObjectW(font, sizeof f, &f);
    EXPECT_EQ(f.lfItalic, r.italic) << r.key;
    EXPECT_EQ(f.lfUnderline, r.underline) << r.key;
    EXPECT_EQ(f.lfWeight, r.weight) << r.key;
    EXPECT_EQ(f.lfHeight, r.height) << r.key;
  }
}

}  // namespace
