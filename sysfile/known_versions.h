// The file versions each Windows release ships for the files the version check examines: rows of (system key,
// file name in the system folder, exact "FileVersion" text). The table is data, generated at build time from a
// reviewed rows file (known_versions.txt). Portable: no Windows header.
#pragma once

#include <cstddef>

namespace sysfile {

struct KnownVersionRow {
  const wchar_t* systemKey;    // "0501.0300.2052"
  const wchar_t* fileName;     // "dsound.dll"
  const wchar_t* versionText;  // "5.3.2600.5512 (xpsp.080413-0845)"
};

struct KnownVersionTable {
  const KnownVersionRow* rows = nullptr;
  size_t count = 0;
};

// The built-in table.
KnownVersionTable KnownVersions();

}  // namespace sysfile
