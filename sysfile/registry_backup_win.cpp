/*
 * Saves registry values into the backup tree as a script. Values are read into SavedValue records,
 * SavedValuesScript turns them into text, and BackupBytes writes that text. SaveRegistryValue
 * saves one named value, and SaveRegistryKey saves every value of a key. A missing value is still
 * saved, as a record that names it with present left as constructed. A missing key is saved as an
 * empty list.
 */
#include "sysfile/registry_backup_win.h"

#include <vector>

#include "support/path_forms.h"
#include "support/win/handle_win.h"
#include "support/win/registry_value_win.h"
#include "support/win/result_win.h"
#include "sysfile/saved_values.h"

namespace sysfile {
namespace {

// A saved value is what the repair may overwrite; a larger one is not a setting of ours and is not touched.
constexpr DWORD kMaxSavedBytes = 1u << 20;

// The name is set before the error check, so an absent value still yields a record that names it.
// Present, type and bytes are filled only when the read succeeds. Any error other than not-found
// fails the call.
HRESULT ReadValue(HKEY key, const std::wstring& name, SavedValue* value) {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
  const LONG err = RezIru::QueryRegistryValue(key, name.c_str(), kMaxSavedBytes, &type, &bytes);
  value->name = name;
  if (err == ERROR_FILE_NOT_FOUND) return S_OK;
  RETURN_IF_REG_FAILED(err);
  value->present = true;
  value->type = type;
  value->bytes.assign(bytes.begin(), bytes.end());
  return S_OK;
}

HRESULT Save(const std::wstring& keyPath, const std::vector<SavedValue>& values, const std::wstring& origin,
             const std::wstring& copyName, const BackupSeams& seams, std::wstring* backupPath) {
  const std::string script = SavedValuesScript(keyPath, values);
  return BackupBytes(origin, copyName, script.data(), script.size(), seams, backupPath);
}

}  // namespace

HRESULT SaveRegistryValue(HKEY root, const wchar_t* rootName, const std::wstring& path, REGSAM view,
                          const std::wstring& name, const BackupSeams& seams, std::wstring* backupPath) {
  RezIru::RegKey key;
  // view is ORed into the access mask, so the caller can choose a registry view. SaveRegistryKey
  // opens without one.
  RETURN_IF_REG_FAILED(RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, key.put()));
  SavedValue value;
  RETURN_IF_FAILED(ReadValue(key.get(), name, &value));
  const std::wstring keyPath = std::wstring(rootName) + L"\\" + path;
  // For example, root name "HKLM", path "Software\X" and value "Run" record the origin
  // "HKLM\Software\X\Run" and the copy name "Run.reg".
  return Save(keyPath, {value}, keyPath + L"\\" + name, name + L".reg", seams, backupPath);
}

HRESULT SaveRegistryKey(HKEY root, const wchar_t* rootName, const std::wstring& path, const BackupSeams& seams,
                        std::wstring* backupPath) {
  std::vector<SavedValue> values;
  RezIru::RegKey key;
  const LONG opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put());
  // A missing key is not an error: key stays empty, the loop below does not run, and an empty list
  // is saved.
  if (opened != ERROR_FILE_NOT_FOUND) RETURN_IF_REG_FAILED(opened);
  // The loop condition tests key, so a key that failed to open skips enumeration. Only names are
  // enumerated, and each value is then read by name.
  for (DWORD index = 0; key; ++index) {
    wchar_t name[16384];  // the registry's longest value name
    // The in/out count starts at the full buffer on each pass, because RegEnumValueW replaces it
    // with the length of the name it read.
    DWORD nameCount = 16384;
    const LONG err = RegEnumValueW(key.get(), index, name, &nameCount, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    RETURN_IF_REG_FAILED(err);
    SavedValue value;
    RETURN_IF_FAILED(ReadValue(key.get(), std::wstring(name, nameCount), &value));
    values.push_back(value);
  }
  const std::wstring keyPath = std::wstring(rootName) + L"\\" + path;
  // The copy is named after the last part of the key path, so "Software\X" gives "X.reg".
  return Save(keyPath, values, keyPath, std::wstring(RezIru::FindFileName(path.c_str())) + L".reg", seams,
              backupPath);
}

}  // namespace sysfile
