// What the engine tests share: this build's engine files published on the vendor server under test (its content
// folder, signed again through the re-sign service), and local copies of the served set.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "net/update/content_paths.h"

namespace test {

using EngineBytes = std::array<std::string, RezIru::kEngineFileCount>;

// Bytes of a file named by an environment variable holding a Unix path (the stand-in DLLs).
std::string StandInBytes(const wchar_t* variable);

// The test engine DLL, a companion and a library: distinct bytes for each file of this build.
EngineBytes StandardEngine();

// Writes `bytes` as this build's files into the served crfile folder and signs the folder again.
bool PublishEngine(const EngineBytes& bytes);
// Signs the served crfile folder again (after a test changed it).
bool Resign();
// A file of the served crfile folder by its manifest name ("x64/vplugeng.dll", "manifest.sig").
std::wstring ServedPath(const std::string& manifestName);

// Copies the served set (this build's three files, manifest, signature) into `base` (trailing backslash) under
// their local names.
bool CopyServedSet(const std::wstring& base);

// The local path of file `index` of this build below `base`.
std::wstring LocalPath(const std::wstring& base, size_t index);

// The served engine DLL of the other build; a stand-in is published (and the folder signed again) when the
// server has none, so that the manifest lists it under its own name.
std::wstring OtherBuildServedDll();

// Size and SHA-256 of bytes, as a short text: what tests compare, so that a failure prints no whole DLL.
std::string Fingerprint(const std::string& bytes);

// The other build: x86 for an x86-64 test and the other way round.
RezIru::BuildArch OtherArch();

}  // namespace test
