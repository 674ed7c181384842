/*
 * Downloads the repair's lists from the file server and accepts a list only when it matches the
 * signed manifest of the lists folder. Open fetches and checks the manifest once per object. Fetch
 * calls Open, then downloads the named list into a staged file in the private program folder. It
 * reads the file through a pin and checks it against its manifest entry before returning the
 * bytes.
 */
#include "config_fix/game_list_fetch_win.h"

#include "config_fix/game_file_win.h"
#include "config_fix/game_lists.h"
#include "net/update/engine_set_win.h"
#include "net/update/signed_folder_fetch_win.h"
#include "net/update/staged_file_win.h"
#include "net/update/url_download_win.h"
#include "support/win/program_folder_win.h"

namespace gamefix {

namespace {
constexpr char kListsFolder[] = "/wfile/common/";
}  // namespace

std::wstring GameContentUrl() { return RezIru::FileServerFileUrl(kListsFolder, L""); }

HRESULT SignedGameLists::PrivateFolder(std::wstring* folder) {
  // Only administrators may write there: nobody swaps a list between its check and its use.
  return RezIru::OpenProgramFolder(RezIru::ProgramFolder::kGameLists, *folder);
}

HRESULT SignedGameLists::Open() {
  // m_open is set only after a success, so a failed Open is retried on the next call.
  if (m_open) return S_OK;
  std::wstring folder;
  HRESULT hr = PrivateFolder(&folder);
  if (FAILED(hr)) return hr;
  // The manifest and its signature are staged in the same private folder as the lists.
  RezIru::StagedFile manifest(folder), signature(folder);
  hr = RezIru::FetchSignedManifest(kListsFolder, manifest, signature, m_manifest);
  m_open = SUCCEEDED(hr);
  return hr;
}

HRESULT SignedGameLists::Fetch(const std::string& name, std::string* bytes, std::wstring* url,
                               std::wstring* localPath) {
  *url = GameContentUrl() + FromAnsi(name);
  // `url` is filled and `localPath` cleared before any step can fail, so the log never shows a
  // stale path.
  localPath->clear();
  HRESULT hr = Open();
  if (FAILED(hr)) return hr;
  std::wstring folder;
  hr = PrivateFolder(&folder);
  if (FAILED(hr)) return hr;
  RezIru::StagedFile local(folder);  // deleted whatever happens
  // A staged file that could not be created reports the system's last error.
  if (!local) return HRESULT_FROM_WIN32(GetLastError());
  *localPath = local.Path();
  hr = RezIru::DownloadUrlWithStallLimit(*url, local.Path());
  if (FAILED(hr)) return hr;
  // The manifest is consulted only after the download, so a name it lacks is still downloaded and
  // then refused.
  const RezIru::FolderManifestEntry* entry = RezIru::FindManifestEntry(m_manifest, name);
  if (!entry) return kListNotTrusted;
  RezIru::PinnedFile pin;
  std::string read;
  // The bytes are read, at most kMaxListBytes of them, and checked through the same pin. They are
  // handed out only after CheckAgainstEntry passes.
  hr = pin.PinAndRead(local.Path(), kMaxListBytes, read);
  if (FAILED(hr)) return hr;
  if (FAILED(RezIru::CheckAgainstEntry(pin, *entry))) return kListNotTrusted;
  *bytes = std::move(read);
  return S_OK;
}

}  // namespace gamefix
