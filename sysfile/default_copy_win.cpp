/*
 * Obtains the default copy of a system file for this system's version key. It fetches the signed
 * manifest of that key's folder and finds the file's entry by name. The cache's copy is accepted,
 * or else up to three downloads are tried, and each is taken only when a pinned read shows the
 * listed size and SHA-256. The result file is created before anything else, and every failing
 * return deletes it.
 */
#include "sysfile/default_copy_win.h"

#include "net/http_result_win.h"
#include "net/update/signed_folder_fetch_win.h"
#include "net/update/staged_file_win.h"
#include "net/update/url_download_win.h"
#include "support/trust/pinned_file_win.h"
#include "support/trust/signed_manifest.h"
#include "sysfile/cache_files_win.h"
#include "sysfile/file_record_win.h"
#include "sysfile/lookup_names.h"
#include "sysfile/system_key.h"

namespace sysfile {
namespace {

constexpr int kDownloadAttempts = 3;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The manifest's entry for a file name; names there are ASCII, so a name with anything else is not listed.
const RezIru::FolderManifestEntry* FindEntry(const RezIru::FolderManifest& manifest, const std::wstring& name) {
  std::string narrow;
  for (wchar_t c : name) {
    // A NUL or non-ASCII character can never match an ASCII manifest name, so no entry is scanned.
    if (c == 0 || c > 0x7F) return nullptr;
    narrow.push_back(LowerAscii(static_cast<char>(c)));
  }
  for (const RezIru::FolderManifestEntry& entry : manifest.entries) {
    // Equal lengths are checked first, so the index loop stays inside both strings; e.g.
    // "Kernel32.DLL" matches "kernel32.dll".
    if (entry.name.size() != narrow.size()) continue;
    bool same = true;
    for (size_t i = 0; i < narrow.size() && same; ++i) same = LowerAscii(entry.name[i]) == narrow[i];
    if (same) return &entry;
  }
  return nullptr;
}

// Pins the file and, when it holds the listed bytes, copies them (read again through the pin) to target.
bool CopyIfListed(const std::wstring& file, const RezIru::FolderManifestEntry& entry, const std::wstring& target) {
  RezIru::PinnedFile pin;
  if (FAILED(pin.Pin(file)) || pin.Size() != entry.size || pin.Digest() != entry.sha256) return false;
  return SUCCEEDED(pin.CopyTo(target, CREATE_ALWAYS));
}

bool IsNoSuchFile(HRESULT hr) {
  return hr == RezIru::HttpStatusResult(404) || hr == RezIru::HttpStatusResult(403);
}

}  // namespace

HRESULT FetchDefaultCopy(const SystemFacts& facts, uint32_t browserLevel, const std::wstring& path,
                         std::wstring* tempPath) {
  // With no separator, npos + 1 wraps to 0 and the whole path is the name; a trailing separator
  // gives an empty name.
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  const std::wstring key = VersionKey(facts, browserLevel);
  if (name.empty() || key.empty()) return kNothingApplies;
  const std::wstring folderPath = DefSysUrlPath(key, L"");  // "/wfile/def_sys/<key>/"
  const std::string urlFolder(folderPath.begin(), folderPath.end());

  std::wstring result;
  if (FAILED(NewTempFile(&result))) return E_FAIL;
  // The manifest and its signature are staged in the same Temp folder as the result.
  RezIru::StagedFile manifestFile(RezIru::FolderOf(result)), signatureFile(RezIru::FolderOf(result));
  RezIru::FolderManifest manifest;
  HRESULT hr = RezIru::FetchSignedManifest(urlFolder, manifestFile, signatureFile, manifest);
  if (FAILED(hr)) {
    DeleteFileW(result.c_str());
    return hr;
  }
  const RezIru::FolderManifestEntry* entry = FindEntry(manifest, name);
  std::wstring cacheFile;
  // An unlisted file gives kNothingApplies; a refused cache folder gives E_FAIL.
  if (!entry || FAILED(OpenCacheFile(DefaultCopyCacheName(name, key), &cacheFile))) {
    DeleteFileW(result.c_str());
    return entry ? E_FAIL : kNothingApplies;
  }
  if (CopyIfListed(cacheFile, *entry, result)) {
    *tempPath = result;
    return S_OK;
  }
  // The cache's copy failed the check, so it is removed before any download replaces it.
  DeleteFileW(cacheFile.c_str());
  const std::wstring url = RezIru::FileServerFileUrl(urlFolder, std::wstring(entry->name.begin(), entry->name.end()));
  for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
    std::wstring download;
    // Without a Temp file, no further attempt can run, so the loop stops and E_FAIL is returned.
    if (FAILED(NewTempFile(&download))) break;
    hr = RezIru::DownloadUrlWithStallLimit(url, download);
    // The server says the file is absent or forbidden, and another attempt would get the same
    // answer.
    if (IsNoSuchFile(hr)) {
      DeleteFileW(download.c_str());
      DeleteFileW(result.c_str());
      return hr;
    }
    if (SUCCEEDED(hr) && CopyIfListed(download, *entry, result)) {
      CopyIfListed(download, *entry, cacheFile);  // a failed cache copy only costs the next call a download
      DeleteFileW(download.c_str());
      *tempPath = result;
      return S_OK;
    }
    DeleteFileW(download.c_str());
  }
  DeleteFileW(result.c_str());
  return E_FAIL;
}

}  // namespace sysfile
