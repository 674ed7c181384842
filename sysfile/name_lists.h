// The file names the system-file repair examines, exactly as the repair has always stored them: duplicates and
// odd names ("msiexec.exe " with its trailing space, "npptools.dl", "MSgina.dll") are kept on purpose, since
// the index on the file server was built from the same lists. Portable: no Windows header.
#pragma once

#include <array>

namespace sysfile {

// Names in the system folder, in the order they are examined.
const std::array<const wchar_t*, 64>& SystemFolderNames();
// Names in the system folder's "drivers\".
const std::array<const wchar_t*, 2>& DriverFolderNames();
// Names in the Windows folder.
const std::array<const wchar_t*, 2>& WindowsFolderNames();

// The browser files replaced from the file server, each a kernel-form folder and a file name.
struct BrowserFile {
  const wchar_t* folder;  // L"\\SystemRoot\\System32"
  const wchar_t* name;
};
const std::array<BrowserFile, 10>& BrowserFiles();

}  // namespace sysfile
