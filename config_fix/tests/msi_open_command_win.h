// Test helper: the shell's "open" of an .msi pointed at another program (the URL recorder) while the helper
// lives, so that no installer service ever runs; the keys are put back as they were.
#pragma once

#include <windows.h>

#include <string>

#include "repair/tests/registry_guard_win.h"

namespace test {

class MsiOpenCommand {
public:
  // `program` is a Unix path (as CMake passes it) or a Windows path; false when it is empty.
  bool PointAt(std::wstring program) {
    if (program.empty()) return false;
    if (program[0] == L'/') {
      for (wchar_t& c : program) c = c == L'/' ? L'\\' : c;
      program = L"Z:" + program;
    }
    m_guard.Track(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.msi");
    m_guard.Track(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Msi.Package\\shell\\Open\\command");
    SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.msi", nullptr, L"Msi.Package");
    SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Msi.Package\\shell\\Open\\command", nullptr,
              L"\"" + program + L"\" \"%1\"");
    return true;
  }

private:
  RegistryGuard m_guard;
};

}  // namespace test
