/*
 * Verifies a signed engine-folder manifest and picks the build's three entries, turning the
 * generic signed-manifest result into EngineManifestError.
 */
#include "net/update/engine_manifest.h"

namespace RezIru {

bool PickEngineEntries(const FolderManifest& manifest, BuildArch arch, EngineEntries& entries) {
  // Filled locally and copied out only when every file has an entry, so a manifest missing e.g.
  // the third file leaves `entries` as it was.
  EngineEntries found;
  const auto& files = EngineFiles(arch);
  for (size_t i = 0; i < files.size(); ++i) {
    const FolderManifestEntry* entry = FindManifestEntry(manifest, files[i].manifestName);
    if (!entry) return false;
    found[i] = *entry;
  }
  entries = found;
  return true;
}

EngineManifestError CheckEngineManifest(const void* text, size_t length, const uint8_t* signature,
                                        size_t signatureLength, const SignaturePublicKey* keys, size_t keyCount,
                                        BuildArch arch, EngineEntries& entries) {
  FolderManifest manifest;
  switch (CheckSignedManifest(text, length, signature, signatureLength, keys, keyCount, kEngineFolder, manifest)) {
    case SignedManifestError::kNone:
      break;
    case SignedManifestError::kSignature:
      return EngineManifestError::kSignature;
    case SignedManifestError::kManifest:
      return EngineManifestError::kManifest;
  }
  // The signature and folder passed here; kNotListed means only an entry of this build is missing.
  return PickEngineEntries(manifest, arch, entries) ? EngineManifestError::kNone : EngineManifestError::kNotListed;
}

}  // namespace RezIru
