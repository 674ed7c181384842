// A signed folder of the file server, fetched: its manifest and signature downloaded into staged files and
// accepted only when they verify as that folder's.
#pragma once

#include <windows.h>

#include <string>

#include "net/update/staged_file_win.h"
#include "support/trust/signed_manifest.h"

namespace RezIru {

// "http://<file server><urlFolder><name>"; urlFolder has its leading and trailing '/'.
std::wstring FileServerFileUrl(const std::string& urlFolder, const std::wstring& name);

// Downloads urlFolder's "manifest.txt" and "manifest.sig" into the two staged files and reads them as the
// manifest of urlFolder (ReadSignedManifest). The staged files stay for the caller to keep or drop.
HRESULT FetchSignedManifest(const std::string& urlFolder, const StagedFile& manifest, const StagedFile& signature,
                            FolderManifest& out);

}  // namespace RezIru
