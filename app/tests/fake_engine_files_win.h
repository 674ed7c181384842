// The scripted stand-in engine as an in-process test uses it: installed once per process as the user's
// "vplugeng.dll", its script and the record of the calls it received (tests/fake_engine/fake_engine_win.cpp).
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/ui_driver_win.h"
#include "tests/win/engine_folder_win.h"
#include "tests/win/file_bytes_win.h"

namespace test {

// Copies the stand-in's signed engine folder into the application-data folder, where an online pass loads the
// engine from. Once per process: the loaded engine stays, and its file cannot be replaced then.
inline bool InstallFakeEngine() {
  if (GetModuleHandleW(L"vplugeng.dll")) return true;
  wchar_t appData[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  return CopyEngineFolder(ui::WindowsPath(ui::Env("TESSARO_FAKE_ENGINE_DIR")) + L"\\", std::wstring(appData) + L"\\");
}

// The script and the call record, in the temporary folder, named for the environment the stand-in reads.
class FakeEngineFiles {
public:
  explicit FakeEngineFiles(const std::wstring& stem) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_script = std::wstring(temp) + stem + L".txt";
    m_calls = std::wstring(temp) + stem + L".log";
    DeleteFileW(m_calls.c_str());
    SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE", m_script.c_str());
    SetEnvironmentVariableW(L"TESSARO_FAKE_ENGINE_LOG", m_calls.c_str());
  }
  bool Script(const std::string& text) const { return WriteFileBytes(m_script, text); }
  // The calls so far, one line each ("clean COUNT N1 N2 ...", "stop", ...).
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    std::string all = ReadFileBytes(m_calls);
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(all.substr(at, nl - at));
    return out;
  }
  std::string CleanCall() const {
    for (const auto& c : Calls())
      if (c.rfind("clean ", 0) == 0) return c;
    return "(none)";
  }
  void ForgetCalls() const { DeleteFileW(m_calls.c_str()); }

private:
  std::wstring m_script, m_calls;
};

}  // namespace test
