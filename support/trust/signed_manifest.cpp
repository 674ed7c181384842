#include "support/trust/signed_manifest.h"

namespace RezIru {

SignedManifestError CheckSignedManifest(const void* text, size_t length, const uint8_t* signature,
                                        size_t signatureLength, const SignaturePublicKey* keys, size_t keyCount,
                                        const std::string& folder, FolderManifest& manifest) {
  // The signature first: nothing of an unsigned text is parsed.
  size_t slot = 0;
  if (VerifySignature(text, length, signature, signatureLength, keys, keyCount, slot) != SignatureError::kNone) {
    return SignedManifestError::kSignature;
  }
  FolderManifest parsed;
  if (ParseFolderManifest(text, length, folder, parsed) != FolderManifestError::kNone) {
    return SignedManifestError::kManifest;
  }
  manifest = std::move(parsed);
  return SignedManifestError::kNone;
}

const FolderManifestEntry* FindManifestEntry(const FolderManifest& manifest, std::string_view name) {
  // Names are unique ignoring case; the publisher writes them exactly as the client asks for them.
  for (const FolderManifestEntry& entry : manifest.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace RezIru
