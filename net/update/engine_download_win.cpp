/*
 * Fetches a build's signed manifest and signature, then each engine file into a staged file beside
 * its target, checking each pinned file against its entry. Only when all pass is the lock taken
 * and the files, manifest and signature renamed in as one set, which is then verified again. A
 * single FailureBox shows at most one failure box.
 */
#include "net/update/engine_download_win.h"

#include <shlobj.h>

#include <array>
#include <memory>
#include <vector>

#include "net/report_servers.h"
#include "net/update/engine_files_lock_win.h"
#include "net/update/engine_set_win.h"
#include "net/update/set_replace_win.h"
#include "net/update/staged_file_win.h"
#include "net/update/update_log_win.h"
#include "net/update/url_download_win.h"

namespace RezIru {

namespace {

constexpr wchar_t kManifestUrlPath[] = L"/wfile/common/crfile/manifest.txt";
constexpr wchar_t kSignatureUrlPath[] = L"/wfile/common/crfile/manifest.sig";

std::wstring FileServerUrl(const wchar_t* path) { return L"http://" + std::wstring(FileServer()) + path; }

// The failure box, at most once per download.
class FailureBox {
public:
  explicit FailureBox(IUpdateHost& host) : m_host(host) {}
  // Returns 0 so a caller can write return box.Fail(); m_shown keeps a second failure on the same
  // box from showing another.
  int Fail() {
    if (!m_shown) m_host.Box(L"下载更新失败,请检查网络连接", L"提示", MB_OK);
    m_shown = true;
    return 0;
  }

private:
  IUpdateHost& m_host;
  bool m_shown = false;
};

// The "data" folder below the base; logs and fails when there is none and none can be made.
bool EnsureDataFolder(IUpdateHost& host, const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // An existing plain file at this path is not a folder: CreateDirectoryW then fails and the error
  // is logged.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  LogFolderNotMade(host, folder, GetLastError());
  return false;
}

struct FetchedFile {
  std::unique_ptr<StagedFile> staged;
  PinnedFile pin;
};

}  // namespace

std::wstring EngineBaseFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)) || !appData[0]) {
    return std::wstring();
  }
  std::wstring folder(appData);
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

int DownloadEngineFiles(IUpdateHost& host) {
  const std::wstring base = EngineBaseFolder();
  if (base.empty()) return FailureBox(host).Fail();
  return DownloadEngineFilesTo(host, base, ThisBuildArch());
}

int DownloadEngineFilesTo(IUpdateHost& host, const std::wstring& base, BuildArch arch) {
  const std::wstring dataFolder = base + L"data";
  // A data folder that cannot be made is only logged: this path returns 0 without a box.
  if (!EnsureDataFolder(host, dataFolder)) return 0;
  FailureBox box(host);

  // The list first: nothing else is fetched unless it is signed and names this build's files.
  StagedFile manifest(dataFolder), signature(dataFolder);
  if (!manifest || !signature || FAILED(DownloadUrlWithStallLimit(FileServerUrl(kManifestUrlPath), manifest.Path())) ||
      FAILED(DownloadUrlWithStallLimit(FileServerUrl(kSignatureUrlPath), signature.Path()))) {
    return box.Fail();
  }
  EngineEntries entries;
  std::wstring refused;
  if (FAILED(ReadEngineManifest(manifest.Path(), signature.Path(), arch, entries, refused))) {
    // The refused path is a staged local file; it is logged as the server path it came from.
    LogRefused(host, refused == signature.Path() ? kSignatureUrlPath : kManifestUrlPath);
    return box.Fail();
  }

  // Each file beside its target, pinned while it is checked against its entry.
  const auto& files = EngineFiles(arch);
  std::array<FetchedFile, kEngineFileCount> fetched;
  bool allPassed = true;
  for (size_t i = 0; i < files.size(); ++i) {
    // Staged in the target's own folder, e.g. base + data for the plug-in library, so the later
    // rename moves it only within that folder.
    fetched[i].staged.reset(new StagedFile(FolderOf(base + files[i].localName)));
    if (!*fetched[i].staged ||
        FAILED(DownloadUrlWithStallLimit(FileServerUrl(files[i].urlPath), fetched[i].staged->Path()))) {
      return box.Fail();
    }
    // A refused file does not stop the loop, so every refused file is logged before the single
    // failure; a failed download returns at once.
    if (FAILED(fetched[i].pin.Pin(fetched[i].staged->Path())) ||
        FAILED(CheckAgainstEntry(fetched[i].pin, entries[i]))) {
      LogRefused(host, files[i].urlPath);
      allPassed = false;
    }
  }
  if (!allPassed) return box.Fail();

  EngineFilesLock lock;
  // Taken only after every file passed; if it is not held within kEngineFilesLockWait, the old set
  // stays untouched.
  if (!lock.Held()) return box.Fail();
  // A pinned file cannot be renamed: the pins go now, and the set is checked again once it stands.
  std::vector<Replacement> set;
  for (size_t i = 0; i < files.size(); ++i) {
    fetched[i].pin.Release();
    set.push_back({fetched[i].staged->Path(), base + files[i].localName});
  }
  set.push_back({manifest.Path(), base + kLocalManifest});
  set.push_back({signature.Path(), base + kLocalSignature});
  std::wstring failed;
  const HRESULT hr = ReplaceFileSet(set, failed);
  if (hr == kTargetInUse) {
    host.Log((L"文件正在使用,保留原有引擎文件:" + failed).c_str());
    return box.Fail();
  }
  if (FAILED(hr)) {
    host.Log((L"替换文件失败:" + failed + L",错误代码:" + std::to_wstring(HRESULT_CODE(hr))).c_str());
    return box.Fail();
  }
  LocalEngineSet check;
  // The renamed files are unpinned, so the placed set is read and pinned again from the manifest
  // now in data.
  if (FAILED(VerifyLocalEngineSet(base, arch, check, refused))) {
    LogRefused(host, refused);
    return box.Fail();
  }
  return 1;
}

}  // namespace RezIru
