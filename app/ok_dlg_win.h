// The finish dialog (resource 202) that closes every pass: completed or stopped, the offer of the vendor's full
// product, and a link to Tools.log.
#pragma once

#include <windows.h>

#include <string>

#include "app/dialog_base_win.h"
#include "app/simple_link_win.h"

class COKDlg : public CDialogBase {
public:
  COKDlg() = default;
  ~COKDlg() override = default;

  // Runs modally. userStopped is read once, at start. Returns 1 for "确定", 2 for "取消" or close.
  INT_PTR Run(HWND owner, const volatile LONG* userStopped);

  // The texts of the outcome line and the offer, for the given state.
  static std::wstring OutcomeText(bool userStopped);
  static const wchar_t* OfferText(bool productInstalled);

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  void OnInitDialog();
  void OnOK();

  CSimpleLink m_logLink;
  const volatile LONG* m_userStopped = nullptr;
};
