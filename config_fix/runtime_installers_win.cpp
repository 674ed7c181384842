#include "config_fix/runtime_installers_win.h"

#include <shellapi.h>

#include <cwchar>

#include "net/update/engine_set_win.h"
#include "net/update/signed_folder_fetch_win.h"
#include "net/update/staged_file_win.h"
#include "net/update/url_download_win.h"
#include "support/trust/pinned_file_win.h"
#include "support/trust/signed_manifest.h"
#include "support/trust/signed_manifest_win.h"
#include "support/win/com_apartment_win.h"

namespace gamefix {

namespace {

using RezIru::FolderManifest;
using RezIru::FolderManifestEntry;
using RezIru::PinnedFile;
using RezIru::StagedFile;

constexpr wchar_t kQuestionTitle[] = L"提示";
constexpr wchar_t kErrorTitle[] = L"错误";
constexpr wchar_t kXliveInstaller[] = L"xliveredist.msi";

// The names here are ASCII: the manifest's own rule.
std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

std::wstring FolderUrl(const std::wstring& name) { return RezIru::FileServerFileUrl(kInstallerUrlFolder, name); }

bool IsPresent(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class InstallerRun {
public:
  InstallerRun(IRepairHost& host, const std::wstring& folder) : m_host(host), m_folder(folder) {}

  void Offer(const wchar_t* name) {
    const std::wstring target = m_folder + name;
    if (IsPresent(target)) {
      if (StartPresent(name, target)) return;
      DeleteFileW(target.c_str());  // not what the signed list names: fetched again below
    }
    if (std::wcscmp(name, kXliveInstaller) == 0 &&
        !m_host.Ask(kQuestionTitle, kXliveQuestion, AskButtons::kOkCancel)) {
      return;
    }
    m_host.Log((std::wstring(L"正在下载相关组件...... ") + name).c_str());
    if (!DownloadAndStart(name, target)) {
      m_host.Ask(kErrorTitle, DownloadFailedText(name).c_str(), AskButtons::kOkCancel);
    }
  }

private:
  // The verified copy beside the installers: what a present installer is checked against without a request.
  bool HoldLocalList() {
    if (m_held) return true;
    std::wstring refused;
    m_held = SUCCEEDED(RezIru::ReadSignedManifest(m_folder + kLocalInstallerManifest,
                                                  m_folder + kLocalInstallerSignature, kInstallerUrlFolder, m_list,
                                                  refused));
    return m_held;
  }

  // The server's list, fetched at most once a run; when it verifies it also becomes the local copy.
  bool HoldServerList() {
    if (m_fetched) return m_fetchedOk;
    m_fetched = true;
    StagedFile manifest(m_folder), signature(m_folder);
    FolderManifest list;
    if (FAILED(RezIru::FetchSignedManifest(kInstallerUrlFolder, manifest, signature, list))) return false;
    m_list = std::move(list);
    m_held = m_fetchedOk = true;
    // A pair that did not both move in fails its check next time and is fetched again.
    const DWORD move = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    MoveFileExW(manifest.Path().c_str(), (m_folder + kLocalInstallerManifest).c_str(), move);
    MoveFileExW(signature.Path().c_str(), (m_folder + kLocalInstallerSignature).c_str(), move);
    return true;
  }

  bool Entry(const wchar_t* name, FolderManifestEntry& entry) const {
    const FolderManifestEntry* found = RezIru::FindManifestEntry(m_list, Narrow(name));
    if (found) entry = *found;
    return found != nullptr;
  }

  // A present installer that matches its entry is written again, from the bytes read through the pin, as a
  // file of this run: the one that had been there may belong to anyone who could write this folder.
  bool StartPresent(const wchar_t* name, const std::wstring& target) {
    FolderManifestEntry entry;
    if (!(HoldLocalList() || HoldServerList()) || !Entry(name, entry)) return false;
    PinnedFile pin;
    if (FAILED(pin.Pin(target)) || FAILED(RezIru::CheckAgainstEntry(pin, entry))) return false;
    StagedFile copy(m_folder);
    if (!copy || FAILED(pin.CopyTo(copy.Path(), CREATE_ALWAYS))) return false;
    pin.Release();
    return MoveInAndStart(copy.Path(), target, entry);
  }

  bool DownloadAndStart(const wchar_t* name, const std::wstring& target) {
    FolderManifestEntry entry;
    if (!HoldServerList() || !Entry(name, entry)) return false;
    StagedFile download(m_folder);
    if (!download || FAILED(RezIru::DownloadUrlWithStallLimit(FolderUrl(name), download.Path()))) return false;
    {
      PinnedFile pin;
      if (FAILED(pin.Pin(download.Path())) || FAILED(RezIru::CheckAgainstEntry(pin, entry))) return false;
    }
    return MoveInAndStart(download.Path(), target, entry);
  }

  // Renames the staged file onto the target and starts it while it is pinned and matches its entry. An msi
  // and a self-extracting installer read themselves again after the start, past the pin: they read a file this
  // run wrote.
  bool MoveInAndStart(const std::wstring& staged, const std::wstring& target, const FolderManifestEntry& entry) {
    if (!MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    PinnedFile pin;
    if (FAILED(pin.Pin(target)) || FAILED(RezIru::CheckAgainstEntry(pin, entry))) {
      pin.Release();
      DeleteFileW(target.c_str());
      return false;
    }
    // Started and not waited for.
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
  }

  IRepairHost& m_host;
  const std::wstring m_folder;
  FolderManifest m_list;
  bool m_held = false;
  bool m_fetched = false;
  bool m_fetchedOk = false;
};

}  // namespace

std::wstring DownloadFailedText(const wchar_t* name) { return std::wstring(L"下载 ") + name + L" 失败,请检查网络!"; }

void InstallRuntimes(IRepairHost& host, const std::wstring& folder) {
  RezIru::ComApartment com;  // the shell's handlers of an .msi may need it
  InstallerRun run(host, folder);
  for (const wchar_t* name : kRuntimeInstallers) run.Offer(name);
}

}  // namespace gamefix
