/*
 * Schedules a file's deletion at the next start through MoveFileExW, and later cancels exactly
 * that deletion by editing PendingFileRenameOperations under the Session Manager key directly.
 * ScheduleDeletion reads the list before and after the MoveFileExW call so that
 * FindAppendedDeletion can tell which pair the call added. CancelPendingDeletion reads the list,
 * lets CancelPendingDelete take out that pair, then writes the rest back or deletes the value.
 * Both depend on the caller holding the removal lock, so the before/after comparison sees only
 * this call's change.
 */
#include "engine/ext/pending_renames_win.h"

#include <algorithm>
#include <vector>

#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace vplug {
namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kValue[] = L"PendingFileRenameOperations";

// The value's units; empty when there is none. ERROR_INVALID_DATA for another type or an odd length.
HRESULT ReadList(HKEY key, std::vector<wchar_t>& units) {
  DWORD type = 0;
  // The value can grow between the size query and the read; ERROR_MORE_DATA starts over with a
  // fresh size, for at most four reads.
  for (int attempt = 0;; ++attempt) {
    DWORD length = 0;
    LONG err = RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &length);
    if (err == ERROR_FILE_NOT_FOUND) {
      units.clear();
      return S_OK;
    }
    RETURN_IF_REG_FAILED(err);
    // A length of, say, 7 bytes cannot hold whole UTF-16 units, so it is refused like any other
    // type.
    if (type != REG_MULTI_SZ || length % sizeof(wchar_t)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    units.assign(length / sizeof(wchar_t), 0);
    err = RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(units.data()), &length);
    if (err == ERROR_MORE_DATA && attempt < 3) continue;
    RETURN_IF_REG_FAILED(err);
    // The second query reports the bytes actually written, which may be fewer than first
    // announced.
    units.resize(length / sizeof(wchar_t));
    return S_OK;
  }
}

HRESULT OpenSessionManager(REGSAM access, RezIru::RegKey& key) {
  return RezIru::Win32Result(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, access, key.put()));
}

}  // namespace

HRESULT ScheduleDeletion(const std::wstring& path, PendingPair& pair) {
  RezIru::RegKey key;
  std::vector<wchar_t> before, after;
  // An unreadable list does not stop the scheduling; it only loses the exact identification of the
  // pair.
  const bool readable = SUCCEEDED(OpenSessionManager(KEY_QUERY_VALUE, key)) && SUCCEEDED(ReadList(key.get(), before));
  RETURN_LAST_ERROR_IF_FALSE(MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  if (readable && SUCCEEDED(ReadList(key.get(), after)) && FindAppendedDeletion(before, after, pair)) return S_OK;
  pair.source = L"\\??\\" + path;
  pair.ordinal = kLastPendingPair;
  return S_OK;
}

HRESULT CancelPendingDeletion(const PendingPair& pair) {
  RezIru::RegKey key;
  RETURN_IF_FAILED(OpenSessionManager(KEY_QUERY_VALUE | KEY_SET_VALUE, key));
  std::vector<wchar_t> units;
  RETURN_IF_FAILED(ReadList(key.get(), units));
  switch (CancelPendingDelete(units, pair)) {
    // A pair that is already gone counts as cancelled.
    case PendingEditResult::kUnchanged: return S_OK;
    case PendingEditResult::kMalformed: return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    case PendingEditResult::kChanged: break;
  }
  // When the list holds nothing but terminators, the value is deleted instead of being written
  // back as an empty list.
  if (std::all_of(units.begin(), units.end(), [](wchar_t c) { return c == 0; }))
    return RezIru::Win32Result(RegDeleteValueW(key.get(), kValue));
  return RezIru::Win32Result(RegSetValueExW(key.get(), kValue, 0, REG_MULTI_SZ,
                                            reinterpret_cast<const BYTE*>(units.data()),
                                            static_cast<DWORD>(units.size() * sizeof(wchar_t))));
}

}  // namespace vplug
