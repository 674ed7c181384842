// Program entry: COM and the common controls, then the main dialog, modally.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/main_dlg_win.h"
#include "app/resource.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT);
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);

  INT_PTR result;
  {
    CMainDlg dlg;
    result = dlg.DoModal(instance, IDD_MAIN, GetActiveWindow());
  }
  CoUninitialize();
  return static_cast<int>(result);
}
