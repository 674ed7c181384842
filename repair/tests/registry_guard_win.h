// Test helpers: keys and values that a test changes are put back as they were when it ends.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

namespace test {

// One value as enumerated: its name, registry type and raw bytes, written back unchanged by
// Restore.
struct SavedValue {
  std::wstring name;
  DWORD type;
  std::vector<BYTE> data;
};

// What Track saw for one key: existed false makes Restore delete the key; otherwise values lists
// every value to put back.
struct SavedKey {
  HKEY root;
  std::wstring path;
  bool existed;
  std::vector<SavedValue> values;
  REGSAM view;  // 0, or KEY_WOW64_64KEY / KEY_WOW64_32KEY for a key that is not shared between the views
};

// Deletes a key with its sub-keys in one registry view (RegDeleteKeyExW where the system has it).
inline void DeleteKeyTree(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
    // Sub-key names are collected and the handle closed before recursing, so deepest keys are
    // deleted first; a key that still has sub-keys cannot be deleted on its own.
    std::vector<std::wstring> subkeys;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      // 256 characters covers the 255-character key-name limit; count comes back without the
      // terminator.
      DWORD count = 256;
      if (RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      subkeys.emplace_back(name, count);
    }
    RegCloseKey(key);
    for (const auto& sub : subkeys) DeleteKeyTree(root, path + L"\\" + sub, view);
  }
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, const wchar_t*, REGSAM, DWORD);
  // Looked up at run time so the helper still works where advapi32 has no RegDeleteKeyExW; the
  // fallback cannot choose a view.
  auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
  if (deleteKeyEx) {
    deleteKeyEx(root, path.c_str(), view, 0);
  } else {
    RegDeleteKeyW(root, path.c_str());
  }
}

// Records keys (their existence and values, not their sub-keys) and restores them on destruction.
class RegistryGuard {
public:
  RegistryGuard() = default;
  RegistryGuard(const RegistryGuard&) = delete;
  RegistryGuard& operator=(const RegistryGuard&) = delete;
  ~RegistryGuard() {
    // Restored in reverse order, so a key tracked more than once ends with its earliest snapshot.
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) Restore(*it);
  }

  void Track(HKEY root, const std::wstring& path, REGSAM view = 0) {
    SavedKey k{root, path, false, {}, view};
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
      k.existed = true;
      for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        // The first call passes no data buffer and only learns the data size in size.
        DWORD nameLen = 512, type = 0, size = 0;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        SavedValue v{std::wstring(name, nameLen), type, std::vector<BYTE>(size)};
        // The first call overwrote nameLen with the name's length, so it is reset before reading
        // again.
        nameLen = 512;
        RegEnumValueW(key, i, name, &nameLen, nullptr, &type, v.data.data(), &size);
        // The second call reports the bytes actually written; the resize trims any slack.
        v.data.resize(size);
        k.values.push_back(v);
      }
      RegCloseKey(key);
    }
    m_keys.push_back(k);
  }

private:
  // Deletes a key that was absent; otherwise recreates it, removes every current value and writes
  // the saved ones, so values added during the test vanish. Sub-keys added under a key that
  // existed are left in place.
  static void Restore(const SavedKey& k) {
    if (!k.existed) {
      // SHDeleteKeyW takes no view, so a view-specific key goes through DeleteKeyTree.
      if (k.view) {
        DeleteKeyTree(k.root, k.path, k.view);
      } else {
        SHDeleteKeyW(k.root, k.path.c_str());
      }
      return;
    }
    HKEY key;
    if (RegCreateKeyExW(k.root, k.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | k.view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    // Names are gathered before deleting, since deleting by index during enumeration would shift
    // later values down and skip them.
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
      wchar_t name[512];
      DWORD len = 512;
      if (RegEnumValueW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, len);
    }
    for (const auto& n : names) RegDeleteValueW(key, n.c_str());
    for (const auto& v : k.values)
      RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    RegCloseKey(key);
  }

  // Snapshots in the order Track was called.
  std::vector<SavedKey> m_keys;
};

// True when the value was written (the key made as needed).
inline bool SetRaw(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data,
                   DWORD size) {
  // Creates the key and any missing parents, or opens it if it exists.
  HKEY key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

inline bool SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
  return SetRaw(root, path, name, REG_DWORD, &value, sizeof value);
}

inline void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value,
                      DWORD type = REG_SZ) {
  // The size counts the terminating NUL: L"ab" is stored as 3 * 2 = 6 bytes.
  SetRaw(root, path, name, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

inline void DeleteValue(HKEY root, const std::wstring& path, const wchar_t* name) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// "<type>:<data>" of a value for comparisons: "none" when it is missing, "dword:N" for 4-byte DWORDs.
inline std::wstring ValueOf(HKEY root, const std::wstring& path, const wchar_t* name) {
  HKEY key;
  // "nokey" for a missing key keeps it apart from "none", a missing value.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"nokey";
  BYTE data[4096] = {};
  // The buffer is zeroed and two bytes held back, so a REG_SZ stored without its NUL still ends in
  // a wide terminator when read below.
  DWORD type = 0, size = sizeof data - 2;
  LONG r = RegQueryValueExW(key, name, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return L"none";
  if (type == REG_DWORD && size == 4) return L"dword:" + std::to_wstring(*reinterpret_cast<DWORD*>(data));
  if (type == REG_SZ) return L"sz:" + std::wstring(reinterpret_cast<wchar_t*>(data));
  // Other types report only their type number and byte count.
  return L"type" + std::to_wstring(type) + L":" + std::to_wstring(size);
}

inline bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace test
