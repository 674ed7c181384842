// The path part of a registered server string (an InprocServer32 default value or an IE extension's Exec),
// and the form of a path. Pure text: the Windows half (scan_paths_win.cpp) expands environment strings and
// finds relative names on disk.
//
// What such a string can hold: COM hands an InprocServer32 value to the loader as a file name, so a path with
// blanks needs no quotes there ("C:\Program Files\x\a.dll"); an Exec value is a command line, whose program
// may be quoted and followed by arguments. So the rules, in order:
//   - the string ends at its first NUL or at the length given (registry data need not be terminated);
//   - leading and trailing blanks (space, tab, CR, LF) are dropped;
//   - a leading quote runs to the closing quote (or to the end when there is none); what follows is arguments;
//   - unquoted, the path ends at the first blank that follows a name with a module or program extension
//     (.dll .ocx .exe .cpl .ax .com .scr .sys .drv .tlb .bin); with no such name the whole string is the path.
//     So `rundll32.exe "C:\a.dll",Run` is the program rundll32.exe, a relative name, not C:\a.dll;
//   - '/' becomes '\' except in the "\\?\" form, where Windows takes the name literally.
#pragma once

#include <cstddef>

#include "engine/library/library.h"

namespace vplug {

using pluginlib::Char;
using pluginlib::String;

enum class PathForm {
  kEmpty,
  kRelative,       // "foo.dll", ".\foo.dll", "sub\foo.dll": found through a search, see scan_paths_win.cpp
  kDriveRelative,  // "C:foo.dll": relative to a drive's current folder, which the scanner cannot know
  kRooted,         // "\foo.dll": the root of the current drive, likewise unknown
  kDrive,          // "C:\x\foo.dll"
  kUnc,            // "\\server\share\foo.dll", "\\?\UNC\server\share\foo.dll"
  kLongDrive,      // "\\?\C:\x\foo.dll"
  kDevice,         // never a file to open: "\\.\..." (NUL, pipes, volumes), "\\?\" + anything but a drive or
                   // UNC, a "pipe" share ("\\server\pipe\x"), a reserved DOS name (NUL, CON, COM1, "c:\x\nul.dll")
};

// True for the forms that name one file wherever the scanner runs.
bool IsAbsoluteForm(PathForm form);

struct ServerPath {
  String path;               // the path part, as described above
  PathForm form = PathForm::kEmpty;
  bool absolute = false;     // IsAbsoluteForm(form)
  bool hasArguments = false; // something other than blanks followed the path
};

// The path part only (NUL cut, blanks trimmed, quotes and arguments removed, '/' turned to '\').
// Sets *hasArguments when given.
String ExtractServerPath(const Char* units, size_t count, bool* hasArguments = nullptr);

// The form of a path that ExtractServerPath returned (and the Windows half expanded).
PathForm ClassifyPath(const String& path);

// Both of the above.
ServerPath NormaliseServerPath(const Char* units, size_t count);

}  // namespace vplug
