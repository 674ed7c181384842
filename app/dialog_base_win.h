// A thin base for dialogs made from resource templates: the static procedure attaches the object at
// WM_INITDIALOG and routes every message to HandleMessage.
#pragma once

#include <windows.h>

class CDialogBase {
public:
  CDialogBase() = default;
  CDialogBase(const CDialogBase&) = delete;
  CDialogBase& operator=(const CDialogBase&) = delete;
  virtual ~CDialogBase() = default;

  INT_PTR DoModal(HINSTANCE instance, UINT templateId, HWND owner);
  // Modeless, for hosts that run their own message loop (tests).
  HWND Create(HINSTANCE instance, UINT templateId, HWND owner);

  HWND m_hWnd = nullptr;

protected:
  // Returns true when the message was handled; result is the message's result (for WM_INITDIALOG, whether
  // the system should set the focus).
  virtual bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

  HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }
  void EnableItem(int id, bool enable) const { EnableWindow(Item(id), enable ? TRUE : FALSE); }
  // Centres the dialog over its owner, or over the desktop work area when it has none.
  void CenterOnOwnerOrWorkArea() const;

private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
