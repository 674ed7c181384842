// The Internet Explorer and Recycle Bin desktop icons: each is hidden by a DWORD 1 under HideDesktopIcons, one
// value per Start-menu style.
#include <windows.h>
#include <shlobj.h>

#include "repair/desktop_items_win.h"
#include "repair/registry_rights_win.h"
#include "support/win/handle_win.h"

namespace {

const wchar_t kClassic[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\ClassicStartMenu";
const wchar_t kNewPanel[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";
const wchar_t kIEIcon[] = L"{871C5380-42A0-1069-A2EA-08002B30309D}";
const wchar_t kRecycleBin[] = L"{645FF040-5081-101B-9F08-00AA002F954E}";
const wchar_t kNameSpace[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\explorer\\Desktop\\NameSpace";
const wchar_t kRecycleBinKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\explorer\\Desktop\\NameSpace\\{645FF040-5081-101B-9F08-00AA002F954E}";

// True when the key opens and the value is a 4-byte DWORD other than 1.
bool IconShownIn(const wchar_t* path, const wchar_t* value) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD data = 0, type = 0, size = sizeof data;
  if (RegQueryValueExW(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
    return false;
  return type == REG_DWORD && size == sizeof data && data != 1;
}

// Shows the icon in both Start-menu styles, creating the keys where they are missing.
bool ShowIcon(const wchar_t* value) {
  for (const wchar_t* path : {kClassic, kNewPanel}) {
    RezIru::RegKey key;
    LONG err = OpenKeyForRepair(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE, key.put());
    if (err == ERROR_FILE_NOT_FOUND)
      err = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr);
    if (err != ERROR_SUCCESS) return false;
    DWORD zero = 0;
    if (RegSetValueExW(key.get(), value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero) !=
        ERROR_SUCCESS)
      return false;
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}

}  // namespace

BOOL CShowIEIcon::Check() { return !(IconShownIn(kClassic, kIEIcon) && IconShownIn(kNewPanel, kIEIcon)); }

BOOL CShowIEIcon::Fix() { return ShowIcon(kIEIcon); }

BOOL CShowRecycleBinIcon::Check() {
  // A key that exists but may not be opened with full access counts as missing.
  RezIru::RegKey key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecycleBinKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS;
}

BOOL CShowRecycleBinIcon::Fix() {
  RezIru::RegKey key;
  LONG err = OpenKeyForRepair(HKEY_LOCAL_MACHINE, kRecycleBinKey, KEY_ALL_ACCESS, key.put());
  if (err == ERROR_FILE_NOT_FOUND) {
    RezIru::RegKey nameSpace;
    err = OpenKeyForRepair(HKEY_LOCAL_MACHINE, kNameSpace, KEY_ALL_ACCESS, nameSpace.put());
    if (err == ERROR_FILE_NOT_FOUND)
      err = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kNameSpace, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nameSpace.put(),
                            nullptr);
    if (err == ERROR_SUCCESS)
      err = RegCreateKeyExW(nameSpace.get(), kRecycleBin, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  }
  if (err != ERROR_SUCCESS) return FALSE;
  return ShowIcon(kRecycleBin);
}
