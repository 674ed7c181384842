// Test helper: crossfire 3.0.1.410 as the published synthetic game installs it, in a scratch folder, with its
// version.dat, once run from there (so the shell lists it), and one byte of bin\ClientFx.dll changed.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config_fix/tests/game_fixture_win.h"
#include "tests/win/scratch_folder_win.h"

namespace test {

class DamagedCrossfire {
public:
  DamagedCrossfire() {
    const std::wstring game = m_scratch.Folder() + L"\\CrossFire";
    const std::wstring version = L"\xFEFF" L"3.0.1.410\r\n";  // UTF-16 with its byte-order mark
    client = game + L"\\bin\\ClientFx.dll";
    if (!LayOutGame("3.0.1.410", game) ||
        !PutFileBytes(game + L"\\version.dat",
                      std::string(reinterpret_cast<const char*>(version.data()), version.size() * sizeof(wchar_t)))) {
      return;
    }
    clean = FileBytes(client);
    if (clean.empty()) return;
    damaged = clean;
    damaged[damaged.size() / 2] ^= 0x5a;
    m_recent.reset(new RecentProgram(game + L"\\crossfire.exe"));
    ok = PutFileBytes(client, damaged);
  }

  bool ok = false;
  std::wstring client;           // the damaged file
  std::string clean, damaged;    // its bytes as published, and as damaged

private:
  ScratchFolder m_scratch;
  std::unique_ptr<RecentProgram> m_recent;
};

}  // namespace test
