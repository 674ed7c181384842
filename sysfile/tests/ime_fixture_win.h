// Test helpers of the input-method and logon repair: a healthy machine seeded into the prefix (a fresh prefix is
// not one: one Preload value, no layouts under HKEY_LOCAL_MACHINE, no text-services keys, no language bar, no
// Userinit) and taken back when the test ends, and the registry reads the tests compare.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "repair/tests/registry_guard_win.h"
#include "sysfile/system_facts.h"
#include "sysfile/tests/replace_fixture_win.h"
#include "tests/win/scratch_folder_win.h"

namespace test {

constexpr wchar_t kPreload[] = L"Keyboard Layout\\Preload";
constexpr wchar_t kSubstitutes[] = L"Keyboard Layout\\Substitutes";
constexpr wchar_t kLayouts[] = L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\";
constexpr wchar_t kWinlogon[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
// Layouts the fixture adds: an input method whose file lies in the system folder, and one whose file is missing
// (named in Chinese, so that its log line shows the thread's code page).
constexpr wchar_t kGoodIme[] = L"E00E0804";
constexpr wchar_t kBrokenIme[] = L"E0010804";
constexpr wchar_t kGoodImeFile[] = L"tessaro_good.ime";
constexpr wchar_t kBrokenImeFile[] = L"\u8f93\u5165\u6cd5.ime";  // 输入法.ime

// The healthy input-method settings of the prefix's language, and healthy logon values: everything
// CheckInputMethod and CheckLogon look at, kept first and put back afterwards. On version 5 a copy of the idle
// program runs as the system folder's ctfmon.exe.
class HealthyMachine {
public:
  HealthyMachine();
  ~HealthyMachine();
  ::testing::AssertionResult Prepare();

  const sysfile::SystemFacts& Facts() const { return m_facts; }
  bool Chinese() const { return m_facts.uiLanguage == 2052; }
  const wchar_t* SystemLayout() const { return Chinese() ? L"00000804" : L"00000409"; }
  // The backup tree's parent for the repair (with its trailing backslash).
  std::wstring DataFolder() const { return m_data.Folder() + L"\\"; }
  std::wstring BackupRoot() const { return DataFolder() + L"vorna_systemfile_back\\"; }
  RunningHolder* LanguageBar() { return m_languageBar.get(); }
  void StopLanguageBar() { m_languageBar.reset(); }
  // A holder started at path, kept until the machine goes, its file removed then.
  RunningHolder* StartHolderAt(const std::wstring& path);
  // The same as the repair's seam to start a program.
  HRESULT StartHolder(const std::wstring& path) { return StartHolderAt(path)->Started() ? S_OK : E_FAIL; }

private:
  sysfile::SystemFacts m_facts;
  RegistryGuard m_keys;  // every key looked at, in its view, put back as it was
  ScratchFolder m_data;
  std::vector<std::wstring> m_madeFiles;
  std::unique_ptr<RunningHolder> m_languageBar;
  std::vector<std::unique_ptr<RunningHolder>> m_started;
};

// The values of a key as name -> text for strings, "dword:N" for DWORDs, "type:T" otherwise.
std::map<std::wstring, std::wstring> ValuesOf(HKEY root, const std::wstring& path, REGSAM view = 0);
void SetValues(HKEY root, const std::wstring& path, const std::map<std::wstring, std::wstring>& strings,
               REGSAM view = 0);
// Removes every value of the key (the key stays).
bool ClearValues(HKEY root, const std::wstring& path, REGSAM view = 0);

// The thread's ANSI bytes of wide text.
std::string Ansi(const std::wstring& text);

}  // namespace test
