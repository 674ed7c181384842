// A folder's manifest as the file server signs it: the signature over the exact bytes first, then the text as
// the manifest of the folder it was fetched from. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/trust/folder_manifest.h"
#include "support/trust/signature.h"

namespace RezIru {

enum class SignedManifestError {
  kNone = 0,
  kSignature,  // not kSignatureKeyBytes long, or no trusted key verifies it
  kManifest,   // the text is no manifest of the folder
};

// Checks `signature` over the `length` bytes of `text` against `keys`, then parses the text as the manifest of
// `folder`. On kNone `manifest` holds it; otherwise it is untouched.
SignedManifestError CheckSignedManifest(const void* text, size_t length, const uint8_t* signature,
                                        size_t signatureLength, const SignaturePublicKey* keys, size_t keyCount,
                                        const std::string& folder, FolderManifest& manifest);

// The entry named exactly `name`, or null.
const FolderManifestEntry* FindManifestEntry(const FolderManifest& manifest, std::string_view name);

}  // namespace RezIru
