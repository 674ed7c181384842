// The engine files on this machine, trusted only as a set: the signed manifest beside them names the SHA-256
// and size of each, and each file is pinned while it is checked, so what was checked cannot change until the
// set is released. The engine is loaded from a set held this way.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "net/update/content_paths.h"
#include "net/update/engine_manifest.h"
#include "support/trust/pinned_file_win.h"
#include "support/trust/signed_manifest_win.h"

namespace RezIru {

// Refusals (other failures are the Win32 error of opening or reading a file, e.g. ERROR_FILE_NOT_FOUND).
constexpr HRESULT kFileNotListed = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7203);     // a build file missing
constexpr HRESULT kFileMismatch = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7204);      // size or SHA-256

// The three files of one build, pinned, each equal to its entry of a manifest that verified.
class LocalEngineSet {
public:
  LocalEngineSet() = default;
  LocalEngineSet(LocalEngineSet&&) = default;
  LocalEngineSet& operator=(LocalEngineSet&&) = default;

  // In the order of EngineFiles(): the engine DLL, its companion, the plug-in library.
  const PinnedFile& File(size_t index) const { return m_files[index]; }
  const std::wstring& EnginePath() const { return m_files[0].Path(); }
  bool IsHeld() const { return m_files[0].IsPinned(); }
  // Unpins the files (after the engine's factory has returned, or to replace them).
  void Release();

private:
  friend HRESULT VerifyLocalEngineSet(const std::wstring&, BuildArch, LocalEngineSet&, std::wstring&);
  std::array<PinnedFile, kEngineFileCount> m_files;
};

// Reads a manifest (at most kFolderManifestMaxBytes) and its signature (exactly kSignatureKeyBytes), verifies
// it against TrustedSigningKeys() and picks the build's entries. On failure `refusedPath` names the file refused
// (the signature when it does not verify, else the manifest) and `entries` is untouched.
HRESULT ReadEngineManifest(const std::wstring& manifestPath, const std::wstring& signaturePath, BuildArch arch,
                           EngineEntries& entries, std::wstring& refusedPath);

// kFileMismatch unless the pinned file has the entry's size and SHA-256.
HRESULT CheckAgainstEntry(const PinnedFile& file, const FolderManifestEntry& entry);

// The set below `baseFolder` (with its trailing backslash): data\manifest.txt and data\manifest.sig, then the
// build's three files by their local names. On S_OK `set` holds the three pins; on failure `set` is left
// released and `refusedPath` names the manifest, the signature or the file refused.
HRESULT VerifyLocalEngineSet(const std::wstring& baseFolder, BuildArch arch, LocalEngineSet& set,
                             std::wstring& refusedPath);

}  // namespace RezIru
