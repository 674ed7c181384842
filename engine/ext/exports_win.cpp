// The exports of vplugext.dll (engine/ext/companion_api_win.h). Nothing throws out of them: running out of memory
// anywhere below becomes E_OUTOFMEMORY.
#include <new>
#include <string>

#include "engine/ext/companion_api_win.h"
#include "engine/ext/entry_files_win.h"
#include "engine/ext/entry_id.h"
#include "engine/ext/quarantine_folder_win.h"
#include "engine/ext/quarantine_remove_win.h"
#include "engine/ext/restore_win.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"

#define EXT_EXPORT extern "C" __declspec(dllexport)

namespace {

// Runs body and turns std::bad_alloc into E_OUTOFMEMORY and any other exception into E_UNEXPECTED,
// so no exception crosses the C export.
template <typename Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Splits the manifest's 64-bit created value into the low and high halves of a FILETIME.
FILETIME ToFileTime(uint64_t value) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(value);
  t.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return t;
}

}  // namespace

EXT_EXPORT DWORD __stdcall ExtVersion() { return kCompanionVersion; }

EXT_EXPORT HRESULT __stdcall ExtQuarantineAndRemove(const ExtRemoval* removal, ExtRemovalResult* result) {
  // Null pointers are refused before any work.
  if (!removal || !result) return E_POINTER;
  return Guarded([&] { return vplug::QuarantineAndRemove(*removal, *result); });
}

EXT_EXPORT HRESULT __stdcall ExtRestore(const wchar_t* entryId) {
  return Guarded([&] { return vplug::RestoreEntry(entryId); });
}

EXT_EXPORT HRESULT __stdcall ExtQuarantineFolder(wchar_t* buffer, DWORD count) {
  if (!buffer) return E_POINTER;
  return Guarded([&] {
    std::wstring folder = vplug::QuarantineFolderPath();
    if (folder.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    // count includes the terminator: a 10-character folder needs a count of at least 11; on any
    // failure buffer is left untouched.
    if (folder.size() >= count) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    folder.copy(buffer, folder.size());
    // std::wstring::copy does not write a terminator.
    buffer[folder.size()] = 0;
    return S_OK;
  });
}

EXT_EXPORT HRESULT __stdcall ExtEnumQuarantine(ExtEnumCallback callback, void* context) {
  if (!callback) return E_POINTER;
  return Guarded([&] {
    std::wstring root;  // checked: the entries of a planted folder are never listed
    RETURN_IF_FAILED(vplug::PrepareQuarantineFolder(root));
    WIN32_FIND_DATAW found;
    RezIru::FindHandle find(FindFirstFileW((root + L"*").c_str(), &found));
    // Any failure to start the search, not only a missing folder, yields S_OK with no callbacks.
    if (!find) return S_OK;  // no folder yet: no entries
    do {
      // IsSafeEntryId also drops "." and "..", since '.' is not an allowed unit.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !vplug::IsSafeEntryId(found.cFileName)) continue;
      std::wstring folder = root + found.cFileName + L"\\";
      vplug::Manifest m;
      if (FAILED(vplug::ReadManifestFile(folder, m))) continue;  // malformed or half-written: not an entry
      // Every pointer in entry refers to found, folder or m, so it is valid only during this
      // callback call.
      ExtQuarantineEntry entry = {found.cFileName, folder.c_str(), m.number, m.pluginName.c_str(),
                                  m.dllPath.c_str(), ToFileTime(m.created),
                                  vplug::HasMarker(folder, vplug::kRestoredFileName)};
      // A false return stops the listing; the export still returns S_OK.
      if (!callback(&entry, context)) break;
    } while (FindNextFileW(find.get(), &found));
    return S_OK;
  });
}
