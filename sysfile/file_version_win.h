// What a system file says about itself: whether it is a PE image, the "FileVersion" text of its version
// resource and its fixed version. The structure check, the known-version table and the survey tool read
// files through these, so they all agree on what "has a version" means.
//
// Under Wine (measured, 8.0) the version resource of a file named like one of Wine's own modules (dsound.dll,
// wininet.dll, explorer.exe, ...) is read from that module, wherever the file lies; a test that lays out such
// names runs with those modules turned off (WINEDLLOVERRIDES=name=), or its files read as Wine's.
#pragma once

#include <cstdint>
#include <string>

namespace sysfile {

// The "FileVersion" text of the last translation listed in "\VarFileInfo\Translation". False when the file
// has no version resource, lists no translation, or that translation has no (or an empty) FileVersion text;
// *text is then left as it was.
bool ReadFileVersionText(const std::wstring& path, std::wstring* text);

// The fixed version of the version resource (dwFileVersionMS, dwFileVersionLS). False without a version
// resource or with a fixed block that is short or lacks its signature; the outputs are then left as they were.
bool ReadFixedFileVersion(const std::wstring& path, uint32_t* versionMs, uint32_t* versionLs);

// The file starts with "MZ" and holds "PE\0\0" at the offset stored at byte 60. Reads at most 64 + 4 bytes;
// false when the file cannot be opened for reading or is too short for either.
bool IsPeImage(const std::wstring& path);

// The machine field of the file header behind the PE signature (0x014C x86, 0x8664 x64); false when the file
// is no PE image or too short to hold it.
bool ReadPeMachine(const std::wstring& path, uint16_t* machine);

}  // namespace sysfile
