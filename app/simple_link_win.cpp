/*
 * Turns an existing static into a hyperlink by subclassing it. Subclass stores this object in a
 * window property and swaps in WindowProc. WindowProc finds the object through that property and
 * lets HandleMessage paint, track hover and turn a button release into a WM_COMMAND for the
 * parent. Unhandled messages go to the previous procedure. The subclass is undone on WM_NCDESTROY
 * or in the destructor, whichever comes first.
 */
#include "app/simple_link_win.h"

#include "app/font_pool_win.h"
#include "app/gdi_select_win.h"

namespace {
constexpr wchar_t kLinkProperty[] = L"Tessaro.SimpleLink";
}

CSimpleLink::~CSimpleLink() { Unsubclass(); }

bool CSimpleLink::Subclass(HWND wnd) {
  // A second subclass or a null window is refused. The property is set before the procedure is
  // swapped, so WindowProc is installed only once it can find its object.
  if (m_hWnd || !wnd) return false;
  if (!SetPropW(wnd, kLinkProperty, this)) return false;
  m_hWnd = wnd;
  m_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSimpleLink::WindowProc)));
  return true;
}

void CSimpleLink::Unsubclass() {
  if (!m_hWnd) return;
  if (IsWindow(m_hWnd)) {
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    RemovePropW(m_hWnd, kLinkProperty);
  }
  m_hWnd = nullptr;
}

LRESULT CALLBACK CSimpleLink::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CSimpleLink*>(GetPropW(wnd, kLinkProperty));
  if (!self) return DefWindowProcW(wnd, msg, wParam, lParam);
  WNDPROC previous = self->m_previous;
  // The subclass is undone before the last message is passed on, so the object no longer refers to
  // a dying window.
  if (msg == WM_NCDESTROY) {
    self->Unsubclass();
    return CallWindowProcW(previous, wnd, msg, wParam, lParam);
  }
  LRESULT result = 0;
  if (self->HandleMessage(msg, wParam, lParam, result)) return result;
  return CallWindowProcW(previous, wnd, msg, wParam, lParam);
}

bool CSimpleLink::HandleMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      Paint(dc);
      EndPaint(m_hWnd, &ps);
      return true;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      return true;
    case WM_ERASEBKGND:
      result = 1;  // the paint fills the whole client area
      return true;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      result = TRUE;
      return true;
    case WM_MOUSEMOVE:
      if (!m_hover) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
        // Hover is set only when leave tracking starts, so a WM_MOUSELEAVE will reset it. Later
        // moves then skip the repaint.
        m_hover = TrackMouseEvent(&track) ? 1 : 0;
        InvalidateRect(m_hWnd, nullptr, FALSE);
      }
      return true;
    case WM_LBUTTONDOWN:
      SetCapture(m_hWnd);
      return true;
    case WM_LBUTTONUP:
      // Wherever the button comes up, the click counts.
      ReleaseCapture();
      SendMessageW(GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_hWnd), 0), 0);
      return true;
    case WM_MOUSELEAVE:
      m_hover = 0;
      InvalidateRect(m_hWnd, nullptr, FALSE);
      return true;
    default:
      return false;
  }
}

void CSimpleLink::Paint(HDC dc) {
  RECT client;
  GetClientRect(m_hWnd, &client);
  RezIru::GdiObject brush(CreateSolidBrush(m_background));
  FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));

  wchar_t text[256] = {};
  // At most 255 characters are read, which keeps the buffer's final zero.
  GetWindowTextW(m_hWnd, text, 255);
  SelectInDc font(dc, TmFontPool::Instance().Get(TmFontPool::kUnderline));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, m_hover ? kHoverColor : kNormalColor);
  DrawTextW(dc, text, -1, &client, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}
