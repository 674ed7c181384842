// The signed list of the engine folder, checked for one build: the signature over its exact bytes, the folder
// it names, and an entry for each of the build's three engine files. Portable: no Windows header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "net/update/content_paths.h"
#include "support/trust/signed_manifest.h"

namespace RezIru {

enum class EngineManifestError {
  kNone = 0,
  kSignature,  // not kSignatureKeyBytes long, or no trusted key verifies it
  kManifest,   // the text is no manifest of kEngineFolder
  kNotListed,  // one of the build's files has no entry
};

using EngineEntries = std::array<FolderManifestEntry, kEngineFileCount>;

// Picks the entries of EngineFiles(arch) from a manifest of kEngineFolder, in that order; false, `entries`
// untouched, when one has none.
bool PickEngineEntries(const FolderManifest& manifest, BuildArch arch, EngineEntries& entries);

// Checks `signature` over the `length` bytes of `text` against `keys`, parses the text as the manifest of
// kEngineFolder and picks the entries of EngineFiles(arch), in that order. On kNone `entries` holds them;
// otherwise it is untouched.
EngineManifestError CheckEngineManifest(const void* text, size_t length, const uint8_t* signature,
                                        size_t signatureLength, const SignaturePublicKey* keys, size_t keyCount,
                                        BuildArch arch, EngineEntries& entries);

}  // namespace RezIru
