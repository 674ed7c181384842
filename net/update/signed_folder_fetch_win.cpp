/*
 * Builds file-server URLs and fetches a folder's manifest and then its signature into staged
 * files. It stops at the first failing step and only then checks the two files as that folder's
 * signed manifest.
 */
#include "net/update/signed_folder_fetch_win.h"

#include "net/report_servers.h"
#include "net/update/url_download_win.h"
#include "support/trust/signed_manifest_win.h"

namespace RezIru {

std::wstring FileServerFileUrl(const std::string& urlFolder, const std::wstring& name) {
  // Each byte of urlFolder is widened on its own, so only ASCII folder names come out as written.
  return L"http://" + std::wstring(FileServer()) + std::wstring(urlFolder.begin(), urlFolder.end()) + name;
}

HRESULT FetchSignedManifest(const std::string& urlFolder, const StagedFile& manifest, const StagedFile& signature,
                            FolderManifest& out) {
  // A StagedFile that could not be created has an empty path, so nothing is downloaded.
  if (!manifest || !signature) return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
  HRESULT hr = DownloadUrlWithStallLimit(FileServerFileUrl(urlFolder, L"manifest.txt"), manifest.Path());
  if (SUCCEEDED(hr)) hr = DownloadUrlWithStallLimit(FileServerFileUrl(urlFolder, L"manifest.sig"), signature.Path());
  std::wstring refused;
  // The refused path is dropped here; only the result code reaches the caller.
  if (SUCCEEDED(hr)) hr = ReadSignedManifest(manifest.Path(), signature.Path(), urlFolder, out, refused);
  return hr;
}

}  // namespace RezIru
