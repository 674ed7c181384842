// A downloaded manifest and its signature, read through pins (bounded before a byte is read) and checked
// against the keys compiled into the build.
#pragma once

#include <windows.h>

#include <string>

#include "support/trust/signed_manifest.h"

namespace RezIru {

constexpr HRESULT kManifestRefused = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7201);   // no manifest of the folder
constexpr HRESULT kSignatureRefused = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7202);  // bad or untrusted

// Reads the manifest (at most kFolderManifestMaxBytes) and its signature (exactly kSignatureKeyBytes) and
// checks them as the manifest of `folder` against TrustedSigningKeys(). On failure `refusedPath` names the file
// refused (the signature when it does not verify, else the manifest) and `manifest` is untouched; other failures
// are the Win32 error of opening or reading a file.
HRESULT ReadSignedManifest(const std::wstring& manifestPath, const std::wstring& signaturePath,
                           const std::string& folder, FolderManifest& manifest, std::wstring& refusedPath);

}  // namespace RezIru
