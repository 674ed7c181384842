/*
 * Builds the desktop kit under EngineFilesLock: the local engine set is verified, the manifest,
 * signature and program pinned, each copied to a staged file in the kit and compared with its
 * pinned source by size and digest. The copies are checked as a set, renamed in together and the
 * kit verified where it lies; boxes report start, success or failure.
 */
#include "net/update/offline_kit_win.h"

#include <shlobj.h>

#include <memory>
#include <vector>

#include "net/update/engine_download_win.h"
#include "net/update/engine_files_lock_win.h"
#include "net/update/engine_set_win.h"
#include "net/update/set_replace_win.h"
#include "net/update/staged_file_win.h"
#include "net/update/update_log_win.h"
#include "support/win/folders_win.h"
#include "support/win/program_paths_win.h"

namespace RezIru {

namespace {

constexpr wchar_t kReminder[] = L"提醒";

// One kit file: its source pinned, its copy staged in the kit under a unique name and pinned again.
struct KitFile {
  // Borrowed from `set` or from a PinnedFile of CopyKit; both are declared before kitFiles and
  // outlive it.
  const PinnedFile* source;
  std::wstring target;
  std::unique_ptr<StagedFile> staged;
  PinnedFile copy;
};

bool MakeFolder(IUpdateHost& host, const std::wstring& folder) {
  if (CreateFolderPath(folder)) return true;
  LogFolderNotMade(host, folder, GetLastError());
  return false;
}

// Copies the verified set and the program into the kit, checks the copies and renames them in. Call with
// EngineFilesLock held.
bool CopyKit(IUpdateHost& host, const OfflineKitFolders& folders, const std::wstring& kit, BuildArch arch) {
  LocalEngineSet set;
  std::wstring refused;
  // The source is the set as it verifies now, whether or not the download before this succeeded.
  if (FAILED(VerifyLocalEngineSet(folders.engineBase, arch, set, refused))) {
    LogRefused(host, refused);
    return false;
  }
  PinnedFile manifest, signature, program;
  if (FAILED(manifest.Pin(folders.engineBase + kLocalManifest)) ||
      FAILED(signature.Pin(folders.engineBase + kLocalSignature)) || FAILED(program.Pin(folders.programFile))) {
    return false;
  }

  const auto& files = EngineFiles(arch);
  std::vector<KitFile> kitFiles;
  // Order matters: indices 0 to 2 are the engine files, 3 the manifest, 4 the signature, then the
  // program twice.
  for (size_t i = 0; i < files.size(); ++i) kitFiles.push_back({&set.File(i), kit + files[i].localName, {}, {}});
  kitFiles.push_back({&manifest, kit + kLocalManifest, {}, {}});
  kitFiles.push_back({&signature, kit + kLocalSignature, {}, {}});
  kitFiles.push_back({&program, kit + L"tessaro.scr", {}, {}});
  kitFiles.push_back({&program, kit + L"version.dat", {}, {}});

  for (KitFile& file : kitFiles) {
    file.staged.reset(new StagedFile(FolderOf(file.target)));
    // Any copy that does not match its source ends the build before anything in the kit is
    // renamed.
    if (!*file.staged || FAILED(file.source->CopyTo(file.staged->Path(), CREATE_ALWAYS)) ||
        FAILED(file.copy.Pin(file.staged->Path())) || file.copy.Size() != file.source->Size() ||
        file.copy.Digest() != file.source->Digest()) {
      return false;
    }
  }
  // The copies as a set: their own manifest and signature over their own engine files.
  EngineEntries entries;
  // With three engine files, kitFiles[3] and kitFiles[4] hold the copied manifest and signature.
  if (FAILED(ReadEngineManifest(kitFiles[files.size()].staged->Path(), kitFiles[files.size() + 1].staged->Path(),
                                arch, entries, refused))) {
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (FAILED(CheckAgainstEntry(kitFiles[i].copy, entries[i]))) return false;
  }

  std::vector<Replacement> replacements;
  for (KitFile& file : kitFiles) {
    file.copy.Release();  // a pinned file cannot be renamed
    replacements.push_back({file.staged->Path(), file.target});
  }
  std::wstring failed;
  if (FAILED(ReplaceFileSet(replacements, failed))) {
    host.Log((L"替换文件失败:" + failed).c_str());
    return false;
  }
  LocalEngineSet placed;
  // The renamed kit is read and pinned once more from its own data folder; its pins end with
  // `placed`.
  return SUCCEEDED(VerifyLocalEngineSet(kit, arch, placed, refused));
}

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // Trailing backslashes are stripped below, so callers append their own separator, as the kit
  // path does.
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
  std::wstring folder(path);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

OfflineKitFolders UserOfflineKitFolders() {
  return {EngineBaseFolder(), SpecialFolder(CSIDL_DESKTOPDIRECTORY), GetProgramPaths().programFile};
}

void BuildOfflineKit(IUpdateHost& host) { BuildOfflineKitIn(host, UserOfflineKitFolders(), ThisBuildArch()); }

void BuildOfflineKitIn(IUpdateHost& host, const OfflineKitFolders& folders, BuildArch arch) {
  host.Box(L"生成离线版本需要几分钟时间,请耐心等候.", kReminder, MB_OK);
  const std::wstring kit = folders.desktop + L"\\tessaro\\";
  // An unknown desktop or engine base, or a data folder that cannot be made, fails without any
  // download.
  bool built = !folders.desktop.empty() && !folders.engineBase.empty() && MakeFolder(host, kit + L"data");
  if (built) {
    DownloadEngineFilesTo(host, folders.engineBase, arch);  // what it fetched is checked again below
    EngineFilesLock lock;
    // The lock is taken after the download has released its own, and CopyKit runs only while it is
    // held.
    built = lock.Held() && CopyKit(host, folders, kit, arch);
  }
  if (built) {
    host.Box(L"离线急救箱生成完毕.请拷贝桌面tessaro文件夹到有问题的机器进行急救.", kReminder, MB_OK);
  } else {
    host.Box(L"离线急救箱生成失败,请检查网络连接后重试.", kReminder, MB_OK);
  }
}

}  // namespace RezIru
