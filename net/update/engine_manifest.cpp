#include "net/update/engine_manifest.h"

namespace RezIru {

EngineManifestError CheckEngineManifest(const void* text, size_t length, const uint8_t* signature,
                                        size_t signatureLength, const SignaturePublicKey* keys, size_t keyCount,
                                        BuildArch arch, EngineEntries& entries) {
  // The signature first: nothing of an unsigned text is parsed.
  size_t slot = 0;
  if (VerifySignature(text, length, signature, signatureLength, keys, keyCount, slot) != SignatureError::kNone) {
    return EngineManifestError::kSignature;
  }
  FolderManifest manifest;
  if (ParseFolderManifest(text, length, kEngineFolder, manifest) != FolderManifestError::kNone) {
    return EngineManifestError::kManifest;
  }
  EngineEntries found;
  const auto& files = EngineFiles(arch);
  for (size_t i = 0; i < files.size(); ++i) {
    bool listed = false;
    // Names are unique ignoring case; the publisher writes them exactly as the build asks for them.
    for (const FolderManifestEntry& entry : manifest.entries) {
      if (entry.name == files[i].manifestName) {
        found[i] = entry;
        listed = true;
        break;
      }
    }
    if (!listed) return EngineManifestError::kNotListed;
  }
  entries = found;
  return EngineManifestError::kNone;
}

}  // namespace RezIru
