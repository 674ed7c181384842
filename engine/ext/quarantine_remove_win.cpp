// The order is the safety: the entry (DLL copy, every registry item, the manifest) is complete and flushed
// before the first deletion, so whatever fails later, the entry can put back what was removed.
#include "engine/ext/quarantine_remove_win.h"

#include <cwchar>

#include "engine/engine_api.h"
#include "engine/ext/entry_files_win.h"
#include "engine/ext/file_copy_win.h"
#include "engine/ext/pending_renames_win.h"
#include "engine/ext/quarantine_folder_win.h"
#include "engine/ext/registry_items_win.h"
#include "engine/ext/removal_lock_win.h"
#include "engine/scan/fs_redirection_win.h"
#include "support/win/result_win.h"

namespace vplug {
namespace {

// Upper bound on itemCount, checked by IsValidRemoval before any item is read.
constexpr DWORD kMaxItems = 4096;

bool IsValidItem(const ExtRegistryItem& item) {
  // The hive must map to HKLM or HKCU, the view must be 0, 1 or 2, and the key path must not be
  // empty.
  if (!HiveRoot(item.hive) || item.view > 2 || !item.keyPath || !item.keyPath[0]) return false;
  if (!item.wholeKey && !item.valueName) return false;
  ExtString path(item.keyPath);
  // A path like "\Software", "Software\" or "Software\\X" (with an empty segment) is refused.
  return path.front() != L'\\' && path.back() != L'\\' && path.find(L"\\\\") == ExtString::npos;
}

bool IsValidRemoval(const ExtRemoval& r) {
  // size must equal this build's ExtRemoval, and a non-zero itemCount needs an items array.
  if (r.size != sizeof(ExtRemoval) || r.itemCount > kMaxItems || (r.itemCount && !r.items) || r.dllView > 2)
    return false;
  if (r.dllPath && r.dllPath[0] && !IsAbsoluteWindowsPath(r.dllPath)) return false;
  for (DWORD i = 0; i < r.itemCount; ++i)
    if (!IsValidItem(r.items[i])) return false;
  return true;
}

DWORD ErrorOf(HRESULT hr) {
  // A Win32 HRESULT gives back its code: HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) yields 5. Every
  // other failure collapses to one of two codes.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return HRESULT_CODE(hr);
  return hr == E_OUTOFMEMORY ? ERROR_OUTOFMEMORY : ERROR_GEN_FAILURE;
}

uint64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // FILETIME as one 64-bit count of 100-nanosecond intervals.
  return static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

// Steps a to c: a complete, flushed entry, or none.
HRESULT WriteEntry(const ExtRemoval& r, std::wstring& id, std::wstring& folder, Manifest& m) {
  std::wstring root;
  RETURN_IF_FAILED(PrepareQuarantineFolder(root));
  RETURN_IF_FAILED(CreateEntryFolder(root, id, folder));
  m.created = Now();
  m.number = r.number;
  m.pluginName = r.pluginName ? r.pluginName : L"";
  m.dllPath = r.dllPath ? r.dllPath : L"";
  m.dllView = m.dllPath.empty() ? 0 : r.dllView;
  HRESULT hr = S_OK;
  if (!m.dllPath.empty()) {
    FileFacts facts;
    // A succeeding result other than S_OK leaves hasCopy false. The registry items are still
    // saved, but the DLL is never deleted later (see the hasCopy check in QuarantineAndRemove).
    hr = CopyRegularFile(m.dllPath, folder + kCopyFileName, facts, DllEnd::kSource, DllNeedsNoRedirection(m.dllView));
    if (hr == S_OK) {
      m.hasCopy = true;
      m.copyName = kCopyFileName;
      m.copySize = facts.size;
      m.copyMd5 = facts.md5;
    }
  }
  // Stops at the first item that cannot be saved; the whole entry is then removed below.
  for (DWORD i = 0; SUCCEEDED(hr) && i < r.itemCount; ++i) {
    m.items.emplace_back();
    hr = SaveRegistryItem(r.items[i], m.items.back());
  }
  if (SUCCEEDED(hr)) hr = WriteManifestFile(folder, m);
  // Any failure removes the folder, so either a complete entry exists or none does.
  if (FAILED(hr)) RemoveEntryFolder(folder);
  return hr;
}

// Step e: S_OK deleted (or gone already), S_FALSE scheduled for the next start.
HRESULT DeleteDll(const std::wstring& path, bool noRedirection, const std::wstring& folder) {
  PendingPair pair;
  {
    FsRedirectionOff redirection(noRedirection);  // the DLL's own path only, not the entry's markers
    // Redirection is turned off only inside this block and is back on before the markers are
    // written into the entry folder.
    if (DeleteFileW(path.c_str())) return S_OK;
    DWORD err = GetLastError();
    // A DLL that is already gone counts as deleted.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return S_OK;
    // Only errors that mean the file is locked or in use lead to scheduling; any other error fails
    // the removal.
    if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION && err != ERROR_USER_MAPPED_FILE)
      return HRESULT_FROM_WIN32(err);
    RETURN_IF_FAILED(ScheduleDeletion(path, pair));
  }
  // The schedule stands even if the markers cannot be written; restore cancels it from them.
  const std::string record = FormatPendingPair(pair);  // ASCII
  // The record is ASCII, so widening each char gives the same text.
  WriteMarker(folder, kPendingPairFileName, std::wstring(record.begin(), record.end()));
  WriteMarker(folder, kRebootDeleteFileName, path);
  return S_FALSE;
}

}  // namespace

HRESULT QuarantineAndRemove(const ExtRemoval& removal, ExtRemovalResult& result) {
  if (!IsValidRemoval(removal)) return E_INVALIDARG;
  // Every outcome defaults to "needs special tool" until a step proves otherwise.
  ExtRemovalResult out = {kCleanNeedsSpecialTool, 0, {0}};
  // finish always returns S_OK; failures reach the caller only through result.
  auto finish = [&](HRESULT hr, LONG code) {
    out.result = code;
    out.win32Error = FAILED(hr) ? ErrorOf(hr) : 0;
    result = out;
    return S_OK;
  };

  RemovalLock lock;
  HRESULT hr = lock.Acquire(kRemovalLockTimeoutMs);
  // A lock timeout is reported as ERROR_TIMEOUT in win32Error.
  if (FAILED(hr)) return finish(hr, kCleanNeedsSpecialTool);
  if (g_removalLockedHook) g_removalLockedHook();

  std::wstring id, folder;
  Manifest manifest;
  hr = WriteEntry(removal, id, folder, manifest);
  if (FAILED(hr)) return finish(hr, kCleanNeedsSpecialTool);
  // Copies at most one unit less than the buffer; out was zero-filled, so the id stays terminated.
  wcsncpy(out.entryId, id.c_str(), sizeof out.entryId / sizeof out.entryId[0] - 1);

  // Deletions start only after the entry is complete. A failure here leaves an entry that can
  // still put back everything removed so far.
  for (const SavedItem& item : manifest.items) {
    hr = DeleteRegistryItem(item);
    if (FAILED(hr)) return finish(hr, kCleanNeedsSpecialTool);
  }
  // Without a request to delete the DLL, or without a copy of it, the registry deletions are the
  // whole removal.
  if (!removal.deleteDll || !manifest.hasCopy) return finish(S_OK, kCleanRemoved);
  hr = DeleteDll(manifest.dllPath, DllNeedsNoRedirection(manifest.dllView), folder);
  if (FAILED(hr)) return finish(hr, kCleanNeedsSpecialTool);
  // S_FALSE from DeleteDll means the deletion waits for the next start.
  return finish(S_OK, hr == S_FALSE ? kCleanNeedsRestart : kCleanRemoved);
}

}  // namespace vplug
