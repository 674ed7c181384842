// From a registered server string to the file it names, for one registry view:
//   - the path part (server_path.h), with environment strings expanded (REG_SZ too: the file the author
//     meant is what matters to a scan);
//   - a relative name found the way the loader searches: the view's system folder, then the Windows folder
//     (the first that holds a file of that name); found nowhere, it stays relative and is not opened;
//   - a drive-relative or rooted path, or a device name, is reported as it is and never opened;
//   - in the 32-bit view of 64-bit Windows, System32 becomes SysWOW64 (what a 32-bit program really loads);
//     in the 64-bit view from a 32-bit engine, the path stays System32 and is opened without redirection.
#pragma once

#include <string>

#include "engine/scan/registration_win.h"

namespace vplug {

struct LocatedDll {
  std::wstring dllPath;       // as a user of the view sees the real file; "" for an empty registration
  bool openable = false;      // an absolute path to a file, not a device
  bool noRedirection = false; // open with the file-system redirection off (fs_redirection_win.h)
};

class DllLocator {
public:
  DllLocator();  // reads the Windows, system and SysWOW64 folder names once
  LocatedDll Locate(const std::wstring& registered, View view) const;

private:
  bool FindRelative(const std::wstring& relative, View view, LocatedDll* out) const;
  std::wstring m_windows, m_system, m_sysWow64;  // no trailing backslash; m_sysWow64 "" on 32-bit Windows
};

}  // namespace vplug
