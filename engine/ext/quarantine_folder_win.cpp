/*
 * Builds the quarantine folder's path, opens the checked folder through OpenProgramFolder, creates
 * a fresh folder for each removal's entry, and removes an entry that was only half written.
 */
#include "engine/ext/quarantine_folder_win.h"

#include <atomic>

#include "engine/ext/entry_id.h"
#include "support/win/folders_win.h"
#include "support/win/handle_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/result_win.h"

namespace vplug {

std::wstring QuarantineFolderPath() {
  std::wstring base = RezIru::CommonAppDataFolder();
  // An empty base yields an empty result rather than a relative path.
  return base.empty() ? base : base + RezIru::ProgramFolderName(RezIru::ProgramFolder::kQuarantine) + L"\\";
}

HRESULT PrepareQuarantineFolder(std::wstring& folder) {
  return RezIru::OpenProgramFolder(RezIru::ProgramFolder::kQuarantine, folder);
}

HRESULT CreateEntryFolder(const std::wstring& root, std::wstring& id, std::wstring& folder) {
  // The counter is shared by all threads of the process, and the process id separates processes,
  // so two removals in the same second still get different ids.
  static std::atomic<uint32_t> counter{0};
  SYSTEMTIME now;
  GetSystemTime(&now);
  UtcTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  // Each attempt takes the next counter value, so a name that already exists moves on to a new
  // one.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate = MakeEntryId(time, GetCurrentProcessId(), ++counter);
    std::wstring path = root + candidate + L"\\";
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      id = candidate;
      folder = path;
      return S_OK;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return RezIru::LastErrorResult();
  }
  return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

void RemoveEntryFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  // folder ends in a backslash, so folder plus "*" lists its contents.
  RezIru::FindHandle find(FindFirstFileW((folder + L"*").c_str(), &found));
  if (find) {
    do {
      // Only files are deleted; RemoveDirectoryW then removes the folder only if it has become
      // empty.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(find.get(), &found));
  }
  // The search handle is closed before the folder is removed, so it no longer holds the folder
  // open.
  find.reset();
  RemoveDirectoryW(folder.c_str());
}

}  // namespace vplug
