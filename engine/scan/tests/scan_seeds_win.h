// Test helpers: registry keys, values and files that a scanner test creates, removed again when it ends.
// Registry places are written out here rather than taken from the scanner, so that a wrong name in the
// scanner shows.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "engine/scan/registration_win.h"
#include "engine/tests/system_bitness_win.h"
#include "tests/win/file_bytes_win.h"

namespace scantest {

constexpr wchar_t kBho[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
constexpr wchar_t kToolbar[] = L"Software\\Microsoft\\Internet Explorer\\Toolbar";
constexpr wchar_t kToolbarWeb[] = L"Software\\Microsoft\\Internet Explorer\\Toolbar\\WebBrowser";
constexpr wchar_t kExtensions[] = L"Software\\Microsoft\\Internet Explorer\\Extensions";
constexpr wchar_t kSearchHooks[] = L"Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
constexpr wchar_t kExecHooks[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks";
constexpr wchar_t kActiveX[] = L"Software\\Microsoft\\Code Store Database\\Distribution Units";
constexpr wchar_t kClasses[] = L"Software\\Classes\\CLSID";

// The flag a seed is written with: the view's on 64-bit Windows, none on 32-bit Windows (one view).
inline REGSAM SeedFlag(vplug::View view) { return engine_test::SeedViewFlag(vplug::ViewFlag(view)); }
inline HKEY RootOf(vplug::Hive hive) {
  return hive == vplug::Hive::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Creates keys, values and files, and removes them (and any parent key it had to create) on destruction.
class Seeds {
public:
  Seeds() = default;
  Seeds(const Seeds&) = delete;
  Seeds& operator=(const Seeds&) = delete;
  ~Seeds() {
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
      HKEY key;
      if (RegOpenKeyExW(it->root, it->path.c_str(), 0, KEY_SET_VALUE | it->flag, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, it->name.c_str());
        RegCloseKey(key);
      }
    }
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) {
      size_t cut = it->path.rfind(L'\\');
      HKEY parent;
      std::wstring parentPath = cut == std::wstring::npos ? std::wstring() : it->path.substr(0, cut);
      if (RegOpenKeyExW(it->root, parentPath.c_str(), 0, KEY_ALL_ACCESS | it->flag, &parent) != ERROR_SUCCESS)
        continue;
      SHDeleteKeyW(parent, it->path.substr(cut + 1).c_str());  // relative to a handle already in the view
      RegCloseKey(parent);
    }
    engine_test::RealSystemFolder real;
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
      if (!DeleteFileW(it->c_str())) RemoveDirectoryW(it->c_str());
  }

  // Creates the key; the topmost key that did not exist before goes at the end, with all below it.
  bool Key(vplug::Hive hive, vplug::View view, const std::wstring& path) {
    HKEY root = RootOf(hive);
    REGSAM flag = SeedFlag(view);
    for (size_t next = path.find(L'\\');; next = path.find(L'\\', next + 1)) {
      std::wstring prefix = path.substr(0, next);
      HKEY key;
      if (RegOpenKeyExW(root, prefix.c_str(), 0, KEY_READ | flag, &key) != ERROR_SUCCESS) {
        m_keys.push_back({root, flag, prefix, {}});
        break;
      }
      RegCloseKey(key);
      if (next == std::wstring::npos) break;
    }
    HKEY key;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | flag, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }

  // Sets a value of exactly the given bytes (no terminator added).
  bool Value(vplug::Hive hive, vplug::View view, const std::wstring& path, const std::wstring& name, DWORD type,
             const void* data, DWORD length) {
    if (!Key(hive, view, path)) return false;
    HKEY key;
    REGSAM flag = SeedFlag(view);
    if (RegOpenKeyExW(RootOf(hive), path.c_str(), 0, KEY_SET_VALUE | flag, &key) != ERROR_SUCCESS) return false;
    LONG err = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), length);
    RegCloseKey(key);
    m_values.push_back({RootOf(hive), flag, path, name});
    return err == ERROR_SUCCESS;
  }

  bool Text(vplug::Hive hive, vplug::View view, const std::wstring& path, const std::wstring& name,
            const std::wstring& text, DWORD type = REG_SZ) {
    return Value(hive, view, path, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  // Files are written where the path says, also System32 from a 32-bit process on 64-bit Windows.
  bool File(const std::wstring& path, const std::string& bytes) {
    engine_test::RealSystemFolder real;
    m_files.push_back(path);
    return test::WriteFileBytes(path, bytes);
  }

  bool Folder(const std::wstring& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
    m_files.push_back(path);
    return true;
  }

private:
  struct Item {
    HKEY root;
    REGSAM flag;
    std::wstring path, name;
  };
  std::vector<Item> m_keys, m_values;
  std::vector<std::wstring> m_files;
};

}  // namespace scantest
