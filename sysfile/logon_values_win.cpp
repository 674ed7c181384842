// The logon values that name the user-initialisation program and the shell. Read in the 64-bit view: on 64-bit
// Windows a 32-bit process would otherwise see a copy of the key that logon never reads.
#include <vector>

#include "support/win/handle_win.h"
#include "support/win/result_win.h"
#include "sysfile/input_logon_win.h"
#include "sysfile/input_settings_win.h"
#include "sysfile/registry_backup_win.h"

namespace sysfile {
namespace {

constexpr wchar_t kWinlogonKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

struct LogonValue {
  const wchar_t* name;
  const wchar_t* program;  // what the value must name
};
constexpr LogonValue kUserinit = {L"Userinit", L"userinit.exe"};
constexpr LogonValue kShell = {L"Shell", L"explorer.exe"};

bool Names(HKEY key, const LogonValue& value) {
  std::wstring text;
  return ReadString(key, value.name, &text) && ContainsNoCase(text, value.program);
}

std::wstring GoodText(const SystemFacts& facts, const LogonValue& value) {
  return (value.name == kUserinit.name ? facts.systemFolder : facts.windowsFolder) + L"\\" + value.program;
}

}  // namespace

bool CheckLogon(const SystemFacts&) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
      ERROR_SUCCESS)
    return false;
  return Names(key.get(), kUserinit) && Names(key.get(), kShell);
}

HRESULT RepairLogon(const SystemFacts& facts, const InputLogonSeams& seams) {
  RezIru::RegKey key;
  RETURN_IF_REG_FAILED(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinlogonKey, 0,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, key.put()));
  std::vector<LogonValue> failing;
  for (const LogonValue& value : {kUserinit, kShell}) {
    if (!Names(key.get(), value)) failing.push_back(value);
  }
  // Every old value is kept before any is written: a failed save leaves the key as it was.
  for (const LogonValue& value : failing) {
    RETURN_IF_FAILED(SaveRegistryValue(HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", kWinlogonKey, KEY_WOW64_64KEY,
                                       value.name, seams.backup));
  }
  for (const LogonValue& value : failing) {
    const std::wstring text = GoodText(facts, value);
    RETURN_IF_REG_FAILED(RegSetValueExW(key.get(), value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
  }
  return S_OK;
}

}  // namespace sysfile
