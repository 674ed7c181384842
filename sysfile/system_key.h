// The keys that name a Windows release on the file server. Portable: no Windows header.
//
// System key: "%02lu%02lu.%02lu%02lu.%04lu" of major, minor, service-pack major, 0 and the system default UI
// language (only for major version 5 and below; 0 from Vista on): "0501.0300.2052", "0601.0000.0000".
// Version key: the system key, then ".%04lu" of the browser level (600, 700, 800, ...), then ".x64" when the
// process does not run on an x86 processor: "0501.0300.2052.0800", "0601.0100.0000.0800.x64".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "net/update/content_paths.h"
#include "sysfile/system_facts.h"

namespace sysfile {

std::wstring SystemKey(const SystemFacts& facts);

// The 18 keys for which the file server keeps an index; every other key has none.
const std::array<const wchar_t*, 18>& IndexedSystemKeys();

// The index file's name for a key, or "" when the key has no index.
// x86: key + "sysfix.idx", except "0600.0200.0000.idx"; x64: key + ".x64sysfix.idx", except
// "0600.0200.0000.x64.idx" (the x64 build's indexes describe the 64-bit system folder).
std::wstring IndexFileName(const std::wstring& systemKey, RezIru::BuildArch arch);

std::wstring VersionKey(const SystemFacts& facts, uint32_t browserLevel);

// The folder of clean files by MD5 on the file server: the key itself, or key + ".x64" for the x64 build.
std::wstring CleanFileKeyFolder(const std::wstring& systemKey, RezIru::BuildArch arch);

}  // namespace sysfile
