// Deleting registry items and writing saved ones back.
#include "engine/ext/registry_items_win.h"

#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace vplug {
namespace {

bool IsMissing(LONG err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// RegDeleteKeyExW (Vista, XP x64) deletes in a named view; 32-bit XP has one view and only RegDeleteKeyW.
LONG DeleteOneKey(HKEY parent, const std::wstring& name, REGSAM view) {
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  // The function is looked up once. When advapi32 lacks it, RegDeleteKeyW is used instead, which
  // takes no view.
  static const auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
  return deleteKeyEx ? deleteKeyEx(parent, name.c_str(), view, 0) : RegDeleteKeyW(parent, name.c_str());
}

LONG DeleteTree(HKEY parent, const std::wstring& name, REGSAM view, int depth) {
  // A depth of 512 ends the recursion with ERROR_CANTREAD.
  if (depth > 512) return ERROR_CANTREAD;  // deeper than the registry allows: a loop, not a key
  RezIru::RegKey key;
  LONG err = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | DELETE | view, key.put());
  // A key that is already gone counts as deleted.
  if (IsMissing(err)) return ERROR_SUCCESS;
  if (err != ERROR_SUCCESS) return err;
  // Children first; the enumeration restarts at 0 because each deletion shifts the indices.
  for (int guard = 0; guard < 1000000; ++guard) {
    // Registry key names are at most 255 characters, so 256 units hold any name with its
    // terminator.
    wchar_t child[256];
    DWORD count = 256;
    err = RegEnumKeyExW(key.get(), 0, child, &count, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) return err;
    err = DeleteTree(key.get(), std::wstring(child, count), view, depth + 1);
    if (err != ERROR_SUCCESS) return err;
  }
  // This key's handle is closed before the key itself is deleted through its parent.
  key.reset();
  err = DeleteOneKey(parent, name, view);
  // A key removed by someone else in between counts as deleted.
  return IsMissing(err) ? ERROR_SUCCESS : err;
}

std::wstring Below(const ExtString& path, const ExtString& relative) {
  // An empty relative path names the item's key itself.
  return relative.empty() ? path : path + L"\\" + relative;
}

HRESULT SetValue(HKEY root, REGSAM view, const std::wstring& path, const SavedValue& value) {
  RezIru::RegKey key;
  // RegCreateKeyExW also creates any missing keys on the path.
  RETURN_IF_REG_FAILED(
      RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, key.put(), nullptr));
  // Empty data is written as a null pointer with size 0, which keeps the saved value's type.
  RETURN_IF_REG_FAILED(RegSetValueExW(key.get(), value.name.c_str(), 0, value.type,
                                      value.data.empty() ? nullptr : value.data.data(),
                                      static_cast<DWORD>(value.data.size())));
  return S_OK;
}

}  // namespace

HRESULT DeleteRegistryItem(const SavedItem& item) {
  // An item that was missing when saved was never deleted, so there is nothing to do.
  if (!item.present) return S_OK;
  HKEY root = HiveRoot(item.hive);
  REGSAM view = ViewFlag(item.view);
  if (item.wholeKey) return RezIru::Win32Result(DeleteTree(root, item.keyPath, view, 0));
  RezIru::RegKey key;
  LONG err = RegOpenKeyExW(root, item.keyPath.c_str(), 0, KEY_SET_VALUE | view, key.put());
  // A missing key means the value is gone too.
  if (IsMissing(err)) return S_OK;
  RETURN_IF_REG_FAILED(err);
  err = RegDeleteValueW(key.get(), item.valueName.c_str());
  return IsMissing(err) ? S_OK : RezIru::Win32Result(err);
}

HRESULT RestoreRegistryItem(const SavedItem& item) {
  if (!item.present) return S_OK;
  HKEY root = HiveRoot(item.hive);
  REGSAM view = ViewFlag(item.view);
  // Keys are created in the order they were saved, parents before children, so keys without values
  // are restored as well.
  for (const ExtString& relative : item.subkeys) {
    RezIru::RegKey key;
    RETURN_IF_REG_FAILED(RegCreateKeyExW(root, Below(item.keyPath, relative).c_str(), 0, nullptr, 0,
                                         KEY_QUERY_VALUE | view, nullptr, key.put(), nullptr));
  }
  // Values are written afterwards, each with its stored type and exact bytes.
  for (const SavedValue& value : item.values)
    RETURN_IF_FAILED(SetValue(root, view, Below(item.keyPath, value.subkey), value));
  return S_OK;
}

}  // namespace vplug
