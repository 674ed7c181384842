/*
 * Reads and verifies the engine manifest, compares pinned files with its entries and builds a
 * LocalEngineSet whose pins hold the three files from the check until Release.
 */
#include "net/update/engine_set_win.h"

#include <cstring>


namespace RezIru {

void LocalEngineSet::Release() {
  for (PinnedFile& file : m_files) file.Release();
}

HRESULT ReadEngineManifest(const std::wstring& manifestPath, const std::wstring& signaturePath, BuildArch arch,
                           EngineEntries& entries, std::wstring& refusedPath) {
  FolderManifest manifest;
  const HRESULT hr = ReadSignedManifest(manifestPath, signaturePath, kEngineFolder, manifest, refusedPath);
  if (FAILED(hr)) return hr;
  if (PickEngineEntries(manifest, arch, entries)) return S_OK;
  // The signature verified, so a missing build file is blamed on the manifest.
  refusedPath = manifestPath;
  return kFileNotListed;
}

HRESULT CheckAgainstEntry(const PinnedFile& file, const FolderManifestEntry& entry) {
  // An unpinned file fails before Size or Digest are compared.
  if (!file.IsPinned() || file.Size() != entry.size ||
      std::memcmp(file.Digest().data(), entry.sha256.data(), entry.sha256.size()) != 0) {
    return kFileMismatch;
  }
  return S_OK;
}

HRESULT VerifyLocalEngineSet(const std::wstring& baseFolder, BuildArch arch, LocalEngineSet& set,
                             std::wstring& refusedPath) {
  // Released first, so on any failure below `set` holds no pins.
  set.Release();
  EngineEntries entries;
  HRESULT hr = ReadEngineManifest(baseFolder + kLocalManifest, baseFolder + kLocalSignature, arch, entries,
                                  refusedPath);
  if (FAILED(hr)) return hr;
  LocalEngineSet pinned;
  const auto& files = EngineFiles(arch);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::wstring path = baseFolder + files[i].localName;
    hr = pinned.m_files[i].Pin(path);
    if (SUCCEEDED(hr)) hr = CheckAgainstEntry(pinned.m_files[i], entries[i]);
    if (FAILED(hr)) {
      refusedPath = path;
      return hr;
    }
  }
  // Pins go into `pinned` and move to `set` only when all three passed.
  set = std::move(pinned);
  return S_OK;
}

}  // namespace RezIru
