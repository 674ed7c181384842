/*
 * Pins and reads the manifest and its signature, each under its own bound, then passes both with
 * the compiled-in keys to CheckSignedManifest. Both pins stay open until the function returns, so
 * neither file can change between its read and the check.
 */
#include "support/trust/signed_manifest_win.h"

#include "support/trust/pinned_file_win.h"
#include "support/trust/trusted_keys.h"

namespace RezIru {

HRESULT ReadSignedManifest(const std::wstring& manifestPath, const std::wstring& signaturePath,
                           const std::string& folder, FolderManifest& manifest, std::wstring& refusedPath) {
  PinnedFile manifestPin, signaturePin;
  std::string text, signature;
  HRESULT hr = manifestPin.PinAndRead(manifestPath, kFolderManifestMaxBytes, text);
  if (FAILED(hr)) {
    refusedPath = manifestPath;
    // A file over its bound is reported as a refusal of that file; any other pin failure passes
    // through unchanged.
    return hr == kPinnedFileTooLarge ? kManifestRefused : hr;
  }
  hr = signaturePin.PinAndRead(signaturePath, kSignatureKeyBytes, signature);
  // A shorter signature file reads successfully but is still refused.
  if (SUCCEEDED(hr) && signature.size() != kSignatureKeyBytes) hr = kSignatureRefused;
  if (FAILED(hr)) {
    refusedPath = signaturePath;
    return hr == kPinnedFileTooLarge ? kSignatureRefused : hr;
  }
  size_t keyCount = 0;
  const SignaturePublicKey* keys = TrustedSigningKeys(keyCount);
  switch (CheckSignedManifest(text.data(), text.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                              signature.size(), keys, keyCount, folder, manifest)) {
    case SignedManifestError::kNone:
      return S_OK;
    case SignedManifestError::kSignature:
      refusedPath = signaturePath;
      return kSignatureRefused;
    case SignedManifestError::kManifest:
      break;
  }
  refusedPath = manifestPath;
  return kManifestRefused;
}

}  // namespace RezIru
