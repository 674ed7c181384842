#include "engine/ext/restore_win.h"

#include <string>

#include "engine/ext/entry_files_win.h"
#include "engine/ext/entry_id.h"
#include "engine/ext/file_copy_win.h"
#include "engine/ext/pending_renames_win.h"
#include "engine/ext/quarantine_folder_win.h"
#include "engine/ext/registry_items_win.h"
#include "engine/ext/removal_lock_win.h"
#include "engine/scan/fs_redirection_win.h"
#include "support/win/folders_win.h"
#include "support/win/result_win.h"

namespace vplug {
namespace {

bool SameFacts(const FileFacts& facts, const Manifest& m) {
  return facts.size == m.copySize && facts.md5 == m.copyMd5;
}

// Every check before the first change. keepFile: the DLL's path already holds the same bytes.
HRESULT CheckEntry(const std::wstring& folder, Manifest& m, bool& keepFile) {
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (HasMarker(folder, kRestoredFileName)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  HRESULT hr = ReadManifestFile(folder, m);
  if (FAILED(hr)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  keepFile = true;
  if (!m.hasCopy) return S_OK;
  FileFacts copy;
  hr = HashRegularFile(folder + m.copyName, copy);
  if (hr == S_FALSE) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  RETURN_IF_FAILED(hr);
  if (!SameFacts(copy, m)) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  FileFacts present;
  const bool unredirected = DllNeedsNoRedirection(m.dllView);
  hr = HashRegularFile(m.dllPath, present, unredirected);
  RETURN_IF_FAILED(hr);
  if (hr == S_FALSE) {
    FsRedirectionOff redirection(unredirected);
    if (GetFileAttributesW(m.dllPath.c_str()) != INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    keepFile = false;
  } else if (!SameFacts(present, m)) {
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  }
  return S_OK;
}

HRESULT PutFileBack(const std::wstring& folder, const Manifest& m) {
  const bool unredirected = DllNeedsNoRedirection(m.dllView);
  size_t slash = m.dllPath.find_last_of(L'\\');
  if (slash != std::wstring::npos) {
    FsRedirectionOff redirection(unredirected);
    if (!RezIru::CreateFolderPath(m.dllPath.substr(0, slash + 1))) return RezIru::LastErrorResult();
  }
  FileFacts written;
  HRESULT hr = CopyRegularFile(folder + m.copyName, m.dllPath, written, DllEnd::kTarget, unredirected);
  if (hr == S_FALSE) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  RETURN_IF_FAILED(hr);
  if (!SameFacts(written, m)) {  // the copy changed after it was checked
    FsRedirectionOff redirection(unredirected);
    DeleteFileW(m.dllPath.c_str());
    return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  }
  return S_OK;
}

// The pair the removal wrote, when it scheduled a deletion. An entry without the pair's record (written before
// it was kept, or the record could not be written) names the path's last deletion pair.
bool ScheduledPair(const std::wstring& folder, const Manifest& m, PendingPair& pair) {
  if (!HasMarker(folder, kRebootDeleteFileName)) return false;
  std::string record;
  if (SUCCEEDED(ReadMarker(folder, kPendingPairFileName, record)) && ParsePendingPair(record, pair)) return true;
  pair.source = L"\\??\\" + m.dllPath;
  pair.ordinal = kLastPendingPair;
  return true;
}

}  // namespace

HRESULT RestoreEntry(const wchar_t* entryId) {
  if (!IsSafeEntryId(entryId)) return E_INVALIDARG;
  RemovalLock lock;
  RETURN_IF_FAILED(lock.Acquire(kRemovalLockTimeoutMs));
  std::wstring root;  // checked: an entry in a planted folder is never restored
  RETURN_IF_FAILED(PrepareQuarantineFolder(root));

  std::wstring folder = root + entryId + L"\\";
  Manifest m;
  bool keepFile = true;
  RETURN_IF_FAILED(CheckEntry(folder, m, keepFile));
  // Cancelled first: should the list be unreadable, the restore stops before it has changed anything. Only
  // the pair this entry's removal wrote goes.
  PendingPair pair;
  if (m.hasCopy && ScheduledPair(folder, m, pair)) RETURN_IF_FAILED(CancelPendingDeletion(pair));
  if (!keepFile) RETURN_IF_FAILED(PutFileBack(folder, m));
  for (const SavedItem& item : m.items) RETURN_IF_FAILED(RestoreRegistryItem(item));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return WriteMarker(folder, kRestoredFileName,
                     std::to_wstring(static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime));
}

}  // namespace vplug
