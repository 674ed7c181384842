// Test helpers for the planted-DLL sweep: programs seeded into the user's recent-program cache (and taken out
// again with every key level the seeding made), fixture files of a chosen age, and the paths the sweep reports.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sysfile/system_facts.h"
#include "tests/win/file_bytes_win.h"

namespace planted_test {

// Where the shell keeps the programs a user ran: XP and Server 2003 below Software, later Windows in the
// per-user classes.
inline std::wstring CacheKey(const sysfile::SystemFacts& facts) {
  return facts.major <= 5 ? L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache"
                          : L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache";
}

inline bool CacheKeyExists(const sysfile::SystemFacts& facts) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, CacheKey(facts).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Values named after programs in the cache for the life of the object.
class SeededPrograms {
public:
  SeededPrograms(const sysfile::SystemFacts& facts, const std::vector<std::wstring>& programs)
      : m_key(CacheKey(facts)), m_programs(programs) {
    for (size_t end = m_key.find(L'\\');; end = m_key.find(L'\\', end + 1)) {
      const std::wstring level = m_key.substr(0, end);
      HKEY key = nullptr;
      DWORD disposition = 0;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, level.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          &disposition) != ERROR_SUCCESS)
        return;
      if (disposition == REG_CREATED_NEW_KEY) m_created.push_back(level);
      if (end == std::wstring::npos) {
        for (const std::wstring& program : m_programs) {
          const wchar_t text[] = L"A program";
          if (RegSetValueExW(key, program.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text) !=
              ERROR_SUCCESS) {
            RegCloseKey(key);
            return;
          }
        }
        RegCloseKey(key);
        break;
      }
      RegCloseKey(key);
    }
    m_made = true;
  }
  SeededPrograms(const SeededPrograms&) = delete;
  SeededPrograms& operator=(const SeededPrograms&) = delete;
  ~SeededPrograms() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      for (const std::wstring& program : m_programs) RegDeleteValueW(key, program.c_str());
      RegCloseKey(key);
    }
    for (auto level = m_created.rbegin(); level != m_created.rend(); ++level) {
      RegDeleteKeyW(HKEY_CURRENT_USER, level->c_str());
    }
  }
  bool Made() const { return m_made; }

private:
  std::wstring m_key;
  std::vector<std::wstring> m_programs;
  std::vector<std::wstring> m_created;
  bool m_made = false;
};

// A small valid PE image: the do-nothing fixture DLL the build makes.
inline std::string ImageBytes() {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"SYSFILE_NO_VERSION_DLL", path, MAX_PATH)) return std::string();
  return test::ReadFileBytes(path);
}

// Writes the file and dates it daysAgo back. Wine keeps no creation time of its own and reports the last-write
// time in its place (measured), so an old file is made old through its write time; Windows takes the set
// creation time.
inline bool WriteAged(const std::wstring& path, const std::string& bytes, int daysAgo) {
  if (!test::WriteFileBytes(path, bytes)) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER when;
  when.LowPart = now.dwLowDateTime;
  when.HighPart = now.dwHighDateTime;
  when.QuadPart -= static_cast<ULONGLONG>(daysAgo) * 24 * 60 * 60 * 10000000;
  FILETIME time = {when.LowPart, when.HighPart};
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = SetFileTime(file, &time, &time, &time);
  CloseHandle(file);
  return ok != FALSE;
}

// How the sweep names a file in folder: "\\?\" + the long path, lower case.
inline std::wstring Reported(const std::wstring& folder, const std::wstring& name) {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetLongPathNameW(folder.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring path = L"\\\\?\\" + (n ? std::wstring(buffer.data(), n) : folder) + L"\\" + name;
  CharLowerBuffW(&path[0], static_cast<DWORD>(path.size()));
  return path;
}

}  // namespace planted_test
