// What the whole-program tests of the online pass share: one pass of the real Tessaro.exe pressed through its
// window, with every question answered No and the finish dialog closed, and what it showed; the texts the
// program writes, in the encodings it writes them.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/win/text_forms_win.h"  // Utf8, CrLfLines

namespace test {

struct PassSeen {
  bool ended = false;
  bool restartOffered = false;
  std::vector<std::pair<std::wstring, std::wstring>> rows;  // repair list: label, state
  size_t RowCount(const wchar_t* label) const;
  std::wstring RowState(const wchar_t* label) const;  // "<no row>" without one
};

// Starts the program, presses "开始急救", answers every question No (the restart prompt too) and closes the
// finish dialog, until the pass has switched the buttons back (at most four minutes).
PassSeen RunOnlinePass(const std::wstring& exe);

// Whether this build repairs the system files of the system it runs on: the i686 build only on 32-bit Windows.
bool BuildRepairsThisSystem();

std::wstring SystemFolder();
std::wstring WindowsFolder();
std::wstring CommonAppData();
std::wstring BackupRoot();  // "<all-users application data>\vorna_systemfile_back"
// The backup tree's copy of a file: BackupRoot() + "\" + path without its ':'.
std::wstring BackupPathOf(const std::wstring& path);

std::string Cp936(const std::wstring& text);
std::string LowerAscii(std::string text);
std::string NarrowAscii(const std::wstring& text);
bool Contains(const std::string& text, const std::string& part);
size_t CountContaining(const std::vector<std::string>& lines, const std::string& part);

// Lines the backup journal gained since the object was made.
class JournalMark {
public:
  JournalMark();
  std::vector<std::string> Added() const;

private:
  size_t m_before;
};

}  // namespace test
