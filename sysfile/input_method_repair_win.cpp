// The input-method repair: the keyboard-layout list rewritten from what the check found (its old values kept
// first), the language bar ended and started again on version 5, text services enabled, and the embedded
// script imported for the language bar's display values.
#include "support/win/handle_win.h"
#include "support/win/result_win.h"
#include "sysfile/ime_script_win.h"
#include "sysfile/input_logon_win.h"
#include "sysfile/input_settings_win.h"
#include "sysfile/language_bar_win.h"
#include "sysfile/preload_list.h"
#include "sysfile/registry_backup_win.h"

#include <vector>

namespace sysfile {
namespace {

HRESULT SetString(HKEY key, const std::wstring& name, const std::wstring& text) {
  return RezIru::Win32Result(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

// Writes "1".."n" and deletes every value numbered past n, so that no old entry survives behind the list.
HRESULT WritePreload(const std::vector<std::wstring>& list) {
  RezIru::RegKey preload;
  RETURN_IF_REG_FAILED(RegCreateKeyExW(HKEY_CURRENT_USER, kPreloadKey, 0, nullptr, 0,
                                       KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, preload.put(), nullptr));
  for (size_t i = 0; i < list.size(); ++i) {
    RETURN_IF_FAILED(SetString(preload.get(), std::to_wstring(i + 1), list[i]));
  }
  std::vector<std::wstring> past;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameCount = 256;
    const LONG err = RegEnumValueW(preload.get(), index, name, &nameCount, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err == ERROR_SUCCESS && NumberedPast(std::wstring(name, nameCount), list.size())) past.emplace_back(name, nameCount);
  }
  for (const std::wstring& name : past) RETURN_IF_REG_FAILED(RegDeleteValueW(preload.get(), name.c_str()));
  return S_OK;
}

HRESULT EnableThreadInput() {
  RezIru::RegKey ctf;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kCtfKey, 0, KEY_SET_VALUE, ctf.put()) != ERROR_SUCCESS) return S_FALSE;
  const DWORD zero = 0;
  return RezIru::Win32Result(RegSetValueExW(ctf.get(), kThreadInputValue, 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&zero), sizeof zero));
}

HRESULT StartProgram(const std::wstring& path) {
  std::wstring command = L"\"" + path + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  RETURN_LAST_ERROR_IF_FALSE(
      CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return S_OK;
}

// Keeps the first failure and goes on: each step repairs something of its own.
void Note(HRESULT step, HRESULT* result) {
  if (FAILED(step) && SUCCEEDED(*result)) *result = step;
}

}  // namespace

HRESULT RepairInputMethod(const SystemFacts& facts, const InputMethodState& state, const InputLogonSeams& seams) {
  HRESULT result = S_OK;
  // The list is written only over a saved copy of what it replaces.
  HRESULT saved = SaveRegistryKey(HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", kPreloadKey, seams.backup);
  Note(saved, &result);
  if (SUCCEEDED(saved)) Note(WritePreload(PreloadList(state.usLayout, facts.uiLanguage, state.layouts)), &result);

  const bool languageBarChecked = facts.major <= 5;  // the only version whose check looks at it
  if (languageBarChecked) Note(EndLanguageBar(), &result);
  Note(EnableThreadInput(), &result);
  const std::string script = seams.imeScript.empty() ? EmbeddedImeScript() : seams.imeScript;
  Note(script.empty() ? HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND)
                      : ImportRegistryScript(script, facts.windowsFolder, seams.backup.dataFolder),
       &result);
  if (languageBarChecked) {
    const std::wstring ctfmon = facts.systemFolder + L"\\ctfmon.exe";
    Note(seams.startProgram ? seams.startProgram(ctfmon) : StartProgram(ctfmon), &result);
  }
  return result;
}

}  // namespace sysfile
