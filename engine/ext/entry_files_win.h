// The files of one quarantine entry (engine/README.md, "Quarantine and removal"): the manifest, written once
// and flushed, and the marker files that record what happened after it.
#pragma once

#include <windows.h>

#include <string>

#include "engine/ext/manifest.h"

namespace vplug {

// Writes the manifest as a new file in the entry folder, flushed to disk.
HRESULT WriteManifestFile(const std::wstring& folder, const Manifest& manifest);

// Reads and checks the manifest: HRESULT_FROM_WIN32(ERROR_INVALID_DATA) when it is not a valid one.
HRESULT ReadManifestFile(const std::wstring& folder, Manifest& manifest);

// Beside reboot-delete.txt: the pair the removal wrote into PendingFileRenameOperations (pending_renames.h).
constexpr wchar_t kPendingPairFileName[] = L"pending-pair.txt";

// A marker is a small flushed text file whose presence is the record ("reboot-delete.txt", "restored.txt").
HRESULT WriteMarker(const std::wstring& folder, const wchar_t* name, const std::wstring& text);
bool HasMarker(const std::wstring& folder, const wchar_t* name);
// A marker's text as stored (UTF-8 with its line end); ERROR_INVALID_DATA past 64 KiB.
HRESULT ReadMarker(const std::wstring& folder, const wchar_t* name, std::string& text);

}  // namespace vplug
