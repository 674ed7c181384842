/*
 * Shows the modal finish dialog that closes a pass. On init it centres itself, turns the log
 * static into a clickable link, gives the template's icon static the standard information icon,
 * and fills the offer and outcome lines. Run stores the caller's stop flag before DoModal so that
 * OnInitDialog can read it. OK opens the product page or the installer download, and Cancel ends
 * the dialog.
 */
#include "app/ok_dlg_win.h"

#include "app/main_dlg_win.h"
#include "app/resource.h"
#include "app/service_number.h"
#include "app/web_links_win.h"
#include "net/usage_report_win.h"

INT_PTR COKDlg::Run(HWND owner, const volatile LONG* userStopped) {
  m_userStopped = userStopped;
  INT_PTR result = DoModal(AppInstance(), IDD_FINISH, owner);
  return result == IDOK ? IDOK : IDCANCEL;  // a failed creation counts as closed
}

std::wstring COKDlg::OutcomeText(bool userStopped) {
  return std::wstring(userStopped ? L"用户终止，" : L"急救完成，") + L"客服QQ:" + kServiceNumber + L" ";
}

const wchar_t* COKDlg::OfferText(bool productInstalled) {
  return productInstalled ? L"vorna杀毒完全免费，无需激活码.与世界级别的杀毒引擎合作,杀毒更有保证！"
                          : L"是否立即升级为完整版vorna免费杀毒？杀毒更有保证！";
}

bool COKDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInitDialog();
      // Returning TRUE from WM_INITDIALOG lets the dialog manager give the default control its
      // focus.
      result = TRUE;
      return true;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnOK();
          return true;
        case IDCANCEL:
          EndDialog(m_hWnd, IDCANCEL);
          return true;
        case IDC_FINISH_LOG_LINK:
          OpenToolsLog(m_hWnd);
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

void COKDlg::OnInitDialog() {
  CenterOnOwnerOrWorkArea();
  HWND link = Item(IDC_FINISH_LOG_LINK);
  m_logLink.Subclass(link);
  SetWindowLongPtrW(link, GWL_STYLE, GetWindowLongPtrW(link, GWL_STYLE) | SS_NOTIFY);

  // The decoration icon has no id: it is the one icon static of the template.
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)), 0);

  // A null pointer counts as not stopped. The flag is read only here, so a stop after the dialog
  // opens leaves the outcome line unchanged.
  bool stopped = m_userStopped && *m_userStopped != 0;
  SetDlgItemTextW(m_hWnd, IDC_FINISH_OFFER, OfferText(RezIru::AntivirusPresent() != 0));
  SetDlgItemTextW(m_hWnd, IDC_FINISH_OUTCOME, OutcomeText(stopped).c_str());
}

void COKDlg::OnOK() {
  // Tested again: the product may have been installed while the dialog stood open.
  if (RezIru::AntivirusPresent())
    OpenWebPage(m_hWnd, kFinishProductPage);
  else
    OpenDownload(m_hWnd, kProductInstaller);
  // The dialog ends only after the page or download is opened, so Run reports IDOK afterwards.
  EndDialog(m_hWnd, IDOK);
}
