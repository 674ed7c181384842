// What the whole-program tests of the indexed system file item put in place and take back: every examined
// system file as it was, and settings that a healthy machine has (a Wine prefix lacks them: its Preload holds
// one layout, HKLM "Keyboard Layouts" is empty, there are no CTF keys, no ctfmon.exe and no Userinit).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "repair/tests/registry_guard_win.h"

namespace test {

// The files of the three examined lists (system folder, its drivers, the Windows folder) as they were, put back
// when the object goes: a pass restores any that the file server's index knows. A file that was missing is
// removed again, with the kernel driver service a pass registered for it.
class ExaminedFilesKeeper {
public:
  ExaminedFilesKeeper();
  ~ExaminedFilesKeeper();
  ExaminedFilesKeeper(const ExaminedFilesKeeper&) = delete;
  ExaminedFilesKeeper& operator=(const ExaminedFilesKeeper&) = delete;

private:
  struct Kept {
    std::wstring path;
    std::string bytes;
    bool existed;
  };
  std::vector<Kept> m_kept;
  std::vector<std::wstring> m_newServices;  // driver services that did not exist
};

// The input-method and logon settings of a healthy machine, for this system's version and UI language; on
// version 5 a stand-in for the language bar (holderExe copied to system32\ctfmon.exe) runs. Everything is put
// back when the object goes; every process named ctfmon.exe is ended then.
class HealthySettings {
public:
  HealthySettings() = default;
  ~HealthySettings();
  HealthySettings(const HealthySettings&) = delete;
  HealthySettings& operator=(const HealthySettings&) = delete;

  ::testing::AssertionResult Prepare(const std::wstring& holderExe);
  // The Winlogon values ("Userinit", "Shell") as REG_SZ, read in the 64-bit view.
  static std::wstring WinlogonValue(const wchar_t* name);
  // The values of HKCU "Keyboard Layout\Preload" in name order ("1", "2", ...).
  static std::vector<std::wstring> PreloadValues();
  // Writes a Winlogon value in the 64-bit view (the values as they were come back with the object).
  static bool SetWinlogonValue(const wchar_t* name, DWORD type, const std::wstring& value);

private:
  RegistryGuard m_registry;
  std::vector<std::pair<bool, SavedValue>> m_winlogon;  // existed, value
  std::wstring m_languageBar;  // the copy made, removed afterwards
};

}  // namespace test
