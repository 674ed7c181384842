/*
 * Checks and restores the "New" entry of the folder-background context menu. Its default value
 * under HKCR must be exactly the handler CLSID. Check only reads and never changes rights. Fix
 * opens the key through OpenKeyForRepair, creates the parent and the key when they are missing,
 * then writes the value.
 */
#include <windows.h>
#include <cwchar>

#include "repair/desktop_items_win.h"
#include "repair/reg_key_helper_win.h"
#include "repair/registry_rights_win.h"
#include "support/win/handle_win.h"

namespace {

const wchar_t kHandlers[] = L"Directory\\Background\\shellex\\ContextMenuHandlers";
const wchar_t kNewKey[] = L"Directory\\Background\\shellex\\ContextMenuHandlers\\New";
const wchar_t kNewHandler[] = L"{D969A300-E7FF-11d0-A93B-00A0C90F2719}";

}  // namespace

// TRUE means the entry needs repair.
BOOL CFixNewFloder::Check() {
  // Reading needs no rights change: a key that cannot even be read is a problem for Fix to solve.
  CRegKeyHepler key;
  if (key.Open(HKEY_CLASSES_ROOT, kNewKey, KEY_READ) != ERROR_SUCCESS) return TRUE;
  std::wstring value;
  if (key.QueryStringValue(L"", value) != ERROR_SUCCESS) return TRUE;
  return value != kNewHandler;  // case-sensitive: the exact text is what is written back
}

BOOL CFixNewFloder::Fix() {
  RezIru::RegKey key;
  LONG err = OpenKeyForRepair(HKEY_CLASSES_ROOT, kNewKey, KEY_ALL_ACCESS, key.put());
  // Only a missing key leads to creation; any other error ends in FALSE below.
  if (err == ERROR_FILE_NOT_FOUND) {
    RezIru::RegKey parent;
    err = OpenKeyForRepair(HKEY_CLASSES_ROOT, kHandlers, KEY_CREATE_SUB_KEY, parent.put());
    if (err == ERROR_FILE_NOT_FOUND)
      err = RegCreateKeyExW(HKEY_CLASSES_ROOT, kHandlers, 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr, parent.put(),
                            nullptr);
    if (err == ERROR_SUCCESS)
      err = RegCreateKeyExW(parent.get(), L"New", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr);
  }
  if (err != ERROR_SUCCESS) return FALSE;
  // The byte count includes the terminating null: 38 characters plus 1 gives 78 bytes.
  DWORD bytes = static_cast<DWORD>((wcslen(kNewHandler) + 1) * sizeof(wchar_t));
  // A null value name writes the key's default value.
  return RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kNewHandler), bytes) ==
         ERROR_SUCCESS;
}
