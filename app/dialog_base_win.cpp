/*
 * Runs resource-template dialogs through one static procedure, which finds the owning object in
 * the window's DWLP_USER slot. It also centres a dialog over its owner or the work area.
 */
#include "app/dialog_base_win.h"

INT_PTR CDialogBase::DoModal(HINSTANCE instance, UINT templateId, HWND owner) {
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

HWND CDialogBase::Create(HINSTANCE instance, UINT templateId, HWND owner) {
  return CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), owner, DialogProc,
                            reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CDialogBase* self;
  // Only WM_INITDIALOG carries the object, passed as lParam by DoModal or Create. The object is
  // stored here so later messages can find it.
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CDialogBase*>(lParam);
    self->m_hWnd = hwnd;
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages that arrive before WM_INITDIALOG find no object yet and get default handling.
  if (!self) return FALSE;

  LRESULT result = 0;
  if (!self->HandleMessage(msg, wParam, lParam, result)) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // These return their result directly, not through DWLP_MSGRESULT.
      return static_cast<INT_PTR>(result);
    default:
      // Other messages pass their result through DWLP_MSGRESULT and return TRUE to say they were
      // handled.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, static_cast<LONG_PTR>(result));
      return TRUE;
  }
}

void CDialogBase::CenterOnOwnerOrWorkArea() const {
  RECT self, area;
  GetWindowRect(m_hWnd, &self);
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  // A hidden or minimised owner gives no useful rectangle, so the work area is used.
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  int w = self.right - self.left, h = self.bottom - self.top;
  // For example, a work area from 0 to 1024 and a 400-wide dialog give x = 312.
  int x = area.left + ((area.right - area.left) - w) / 2;
  int y = area.top + ((area.bottom - area.top) - h) / 2;
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
