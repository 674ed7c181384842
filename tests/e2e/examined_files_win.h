// What the whole-program tests of the indexed system file item take back: every examined system file as it was.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test {

// The files of the three examined lists (system folder, its drivers, the Windows folder) as they were, put back
// when the object goes: a pass restores any that the file server's index knows. A file that was missing is
// removed again, with the kernel driver service a pass registered for it. (Under Wine a driver file a pass started
// stays loaded until the prefix's server ends, so it cannot be removed before: it holds the clean bytes then.)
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

// Wine writes the keyboard layout a GUI process starts with into HKCU "Keyboard Layout\Preload" "1" (measured:
// "E0010804" under zh_CN, an input method whose IME file the healthy machine of ime_fixture_win.h leaves missing
// on purpose). For the whole-program tests that file exists while the object lives, so that the layout Wine puts
// there is a healthy one.
class WineStartupLayout {
public:
  WineStartupLayout();
  ~WineStartupLayout();
  WineStartupLayout(const WineStartupLayout&) = delete;
  WineStartupLayout& operator=(const WineStartupLayout&) = delete;

private:
  std::wstring m_made;
};

// Ends every process of this image name (a language bar a pass started again, for instance).
void EndProcessesNamed(const wchar_t* exeName);

}  // namespace test
