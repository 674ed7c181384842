// The machine an online pass of the real Tessaro.exe runs on in the whole-program tests of the system-file
// repairs: every file those repairs may replace kept and put back, the input-method and logon settings of a
// healthy machine (ime_fixture_win.h), and the program's private copy with the zlib1.dll that inflates the file
// server's gzip answers.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "sysfile/tests/ime_fixture_win.h"
#include "tests/e2e/online_pass_win.h"
#include "tests/e2e/program_copy_win.h"

namespace test {

// Files as they were, put back when the object goes; a file that was missing is removed again. (Under Wine a
// driver file a pass started stays loaded until the prefix's server ends, so it cannot be removed before: it holds
// the clean bytes then.)
class FilesKeeper {
public:
  explicit FilesKeeper(const std::vector<std::wstring>& paths);
  ~FilesKeeper();
  FilesKeeper(const FilesKeeper&) = delete;
  FilesKeeper& operator=(const FilesKeeper&) = delete;

private:
  struct Kept {
    std::wstring path;
    std::string bytes;
    bool existed;
  };
  std::vector<Kept> m_kept;
};

// The examined lists' files (system folder, its drivers, the Windows folder) and the browser files, each once.
std::vector<std::wstring> RepairedSystemFiles();

// Wine writes the keyboard layout a GUI process starts with into HKCU "Keyboard Layout\Preload" "1" (measured:
// "E0010804" under zh_CN, an input method whose IME file the healthy machine leaves missing on purpose). For the
// whole-program tests that file exists while the object lives, so that the layout Wine puts there is a healthy one.
class WineStartupLayout {
public:
  WineStartupLayout();
  ~WineStartupLayout();
  WineStartupLayout(const WineStartupLayout&) = delete;
  WineStartupLayout& operator=(const WineStartupLayout&) = delete;

private:
  std::wstring m_made;
};

class PassMachine {
public:
  explicit PassMachine(const wchar_t* copyName);
  ~PassMachine();
  PassMachine(const PassMachine&) = delete;
  PassMachine& operator=(const PassMachine&) = delete;

  // The program asks the build's configured address; the healthy settings are put in place.
  ::testing::AssertionResult Prepare();
  PassSeen RunPass() { return RunOnlinePass(m_copy.exe()); }

private:
  FilesKeeper m_files;                     // made before a test changes a file
  std::vector<std::wstring> m_newServices;  // driver services a pass may register, removed again
  HealthyMachine m_settings;
  std::unique_ptr<WineStartupLayout> m_startupLayout;  // made once the healthy machine is in place
  ProgramCopy m_copy;
};

}  // namespace test
