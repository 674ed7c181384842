// Test helper: a key under HKEY_LOCAL_MACHINE made in one registry view, each missing level created, and
// exactly the levels it created deleted again when it goes (a key the prefix already had stays).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test {

class SeededKey {
public:
  SeededKey(const std::wstring& path, REGSAM view) : m_view(view) {
    for (size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1)) {
      const std::wstring level = path.substr(0, end);
      HKEY key = nullptr;
      DWORD disposition = 0;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, level.c_str(), 0, nullptr, 0, KEY_READ | view, nullptr, &key,
                          &disposition) != ERROR_SUCCESS)
        return;
      RegCloseKey(key);
      if (disposition == REG_CREATED_NEW_KEY) m_created.push_back(level);
      if (end == std::wstring::npos) break;
    }
    m_made = true;
  }
  SeededKey(const SeededKey&) = delete;
  SeededKey& operator=(const SeededKey&) = delete;
  ~SeededKey() {
    // RegDeleteKeyExW names the view (Vista, XP x64); 32-bit XP has one view and only RegDeleteKeyW.
    using DeleteKeyEx = LONG(WINAPI*)(HKEY, const wchar_t*, REGSAM, DWORD);
    auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
    for (auto level = m_created.rbegin(); level != m_created.rend(); ++level) {
      if (deleteKeyEx) deleteKeyEx(HKEY_LOCAL_MACHINE, level->c_str(), m_view, 0);
      else RegDeleteKeyW(HKEY_LOCAL_MACHINE, level->c_str());
    }
  }

  bool Made() const { return m_made; }

private:
  REGSAM m_view;
  bool m_made = false;
  std::vector<std::wstring> m_created;
};

// Whether HKEY_LOCAL_MACHINE\path exists in the view.
inline bool KeyExists(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace test
