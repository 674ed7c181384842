// What the finish dialog and link tests share: the shell's http and .log handlers pointed at the recorder
// program (so no browser or editor ever starts), and the lines it recorded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "repair/tests/registry_guard_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"

namespace link_test {

class RecordedOpens {
public:
  RecordedOpens() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_log = std::wstring(temp) + L"tessaro-opened.txt";
    DeleteFileW(m_log.c_str());
    SetEnvironmentVariableW(L"TESSARO_URL_LOG", m_log.c_str());
    std::wstring command = L"\"" + ui::WindowsPath(ui::Env("TESSARO_URL_RECORDER")) + L"\" \"%1\"";
    for (const wchar_t* key : {L"Software\\Classes\\http", L"Software\\Classes\\http\\shell\\open\\command",
                               L"Software\\Classes\\.log", L"Software\\Classes\\TessaroTestLog\\shell\\open\\command"})
      m_guard.Track(HKEY_LOCAL_MACHINE, key);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\ddeexec");
    test::SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http", L"URL Protocol", L"");
    test::SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\command", nullptr, command);
    test::SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.log", nullptr, L"TessaroTestLog");
    test::SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\TessaroTestLog\\shell\\open\\command", nullptr, command);
  }
  ~RecordedOpens() {
    DeleteFileW(m_log.c_str());
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\TessaroTestLog");
  }

  // Waits until the recorder has written count lines (or gives up) and returns what it has.
  std::vector<std::string> Lines(size_t count) const {
    std::vector<std::string> lines;
    ui::WaitUntil(
        [&] {
          lines.clear();
          std::string all = test::ReadFileBytes(m_log);
          for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(all.substr(at, nl - at));
          return lines.size() >= count;
        },
        20000);
    return lines;
  }
  void Clear() const { DeleteFileW(m_log.c_str()); }

private:
  std::wstring m_log;
  test::RegistryGuard m_guard;
};

inline std::string Narrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace link_test
