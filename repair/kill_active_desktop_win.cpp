// The blue shadow behind desktop icon captions: Active Desktop on, or its traces in the registry.
#include <windows.h>
#include <wininet.h>  // before shlobj.h: it declares IActiveDesktop only after WinINet
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "support/win/tools_log_win.h"
#include "repair/desktop_items_win.h"
#include "repair/registry_rights_win.h"
#include "support/win/com_apartment_win.h"
#include "support/win/handle_win.h"

namespace {

const wchar_t kComponents[] = L"Software\\Microsoft\\Internet Explorer\\Desktop\\Components";
const wchar_t kAdvanced[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const wchar_t kPolicies[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

// Passed to CoCreateInstance in Fix to obtain IActiveDesktop.
const CLSID kActiveDesktopClsid = {0x75048700, 0xEF1F, 0x11D0, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};
const IID kActiveDesktopIid = {0xF490EB00, 0x1240, 0x11D1, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};

// Reads a DWORD into a buffer that starts as 0; returns false when the key does not open.
bool ReadFlag(const wchar_t* path, const wchar_t* value, DWORD* data) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  *data = 0;
  DWORD size = sizeof *data;
  // The query's result is ignored. A missing value leaves the 0, so an Advanced key without
  // ListviewShadow reads as 0 and Check reports a shadow.
  RegQueryValueExW(key.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  return true;
}

// Opens the key but never creates it, so a missing key gives false; Fix ignores that.
bool SetDword(const wchar_t* path, const wchar_t* value, DWORD data) {
  RezIru::RegKey key;
  if (OpenKeyForRepair(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return false;
  return RegSetValueExW(key.get(), value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
         ERROR_SUCCESS;
}

// The length passed is in characters and excludes the terminator.
void AppendLine(const wchar_t* line) { AppendToolsLogWide(line, wcslen(line)); }

}  // namespace

BOOL CKillActiveDesktop::Check() {
  bool present = false;
  DWORD flags = 0;
  if (ReadFlag(kComponents, L"GeneralFlags", &flags) && flags == 2) {
    AppendLine(L"桌面图标蓝色阴影 software\\Microsoft\\Internet Explorer\\Desktop\\Components GeneralFlags \r\n");
    present = true;
  }
  DWORD shadow = 0;
  if (ReadFlag(kAdvanced, L"ListviewShadow", &shadow) && shadow == 0) {
    AppendLine(L"桌面图标蓝色阴影 Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced ListviewShadow \r\n");
    present = true;
  }
  // Zeroed first, so fields that SHGetSettings does not fill for SSF_DESKTOPHTML stay 0.
  SHELLFLAGSTATE state = {};
  SHGetSettings(&state, SSF_DESKTOPHTML);
  if (state.fDesktopHTML) {
    AppendLine(L"桌面图标蓝色阴影 active desktop \r\n");
    // Lines for the registry traces found above are already logged before this early return.
    return TRUE;
  }
  return present;
}

BOOL CKillActiveDesktop::Fix() {
  // Keeps COM initialized until Fix returns, for CoCreateInstance below.
  RezIru::ComApartment com;
  // Each write's result is ignored, so one failure does not stop the later ones.
  SetDword(kPolicies, L"ForceClassicControlPanel", 0);
  SetDword(kPolicies, L"ForceActiveDesktopOn", 0);
  SetDword(kComponents, L"GeneralFlags", 0);
  SetDword(kAdvanced, L"ListviewShadow", 1);
  // Walks the numbered component subkeys 0, 1, 2 and so on, and stops at the first one that does
  // not open. With 0 and 2 present but no 1, key 2 is left unchanged.
  for (int i = 0;; ++i) {
    std::wstring component = std::wstring(kComponents) + L"\\" + std::to_wstring(i);
    RezIru::RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, component.c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) break;
    DWORD two = 2;
    RegSetValueExW(key.get(), L"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
  }

  IActiveDesktop* desktop = nullptr;
  // On failure the registry changes above stay in place, yet Fix reports FALSE.
  if (FAILED(CoCreateInstance(kActiveDesktopClsid, nullptr, CLSCTX_INPROC_SERVER, kActiveDesktopIid,
                              reinterpret_cast<void**>(&desktop))) ||
      !desktop)
    return FALSE;
  COMPONENTSOPT options = {};
  options.dwSize = sizeof options;
  options.fEnableComponents = FALSE;
  options.fActiveDesktop = FALSE;
  // The results of SetDesktopItemOptions and ApplyChanges are not checked; Fix returns TRUE either
  // way.
  desktop->SetDesktopItemOptions(&options, 0);
  desktop->ApplyChanges(AD_APPLY_ALL);
  desktop->Release();
  return TRUE;
}
