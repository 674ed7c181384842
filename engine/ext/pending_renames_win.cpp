#include "engine/ext/pending_renames_win.h"

#include <algorithm>
#include <vector>

#include "engine/ext/pending_renames.h"
#include "support/win/handle.h"
#include "support/win/result.h"

namespace vplug {

HRESULT CancelPendingDeletion(const std::wstring& path) {
  static const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  static const wchar_t kValue[] = L"PendingFileRenameOperations";
  RezIru::RegKey key;
  RETURN_IF_REG_FAILED(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()));
  std::vector<wchar_t> units;
  DWORD type = 0;
  for (int attempt = 0;; ++attempt) {
    DWORD length = 0;
    LONG err = RegQueryValueExW(key.get(), kValue, nullptr, &type, nullptr, &length);
    if (err == ERROR_FILE_NOT_FOUND) return S_OK;
    RETURN_IF_REG_FAILED(err);
    if (type != REG_MULTI_SZ || length % sizeof(wchar_t)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    units.assign(length / sizeof(wchar_t), 0);
    err = RegQueryValueExW(key.get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(units.data()), &length);
    if (err == ERROR_MORE_DATA && attempt < 3) continue;
    RETURN_IF_REG_FAILED(err);
    units.resize(length / sizeof(wchar_t));
    break;
  }
  switch (CancelPendingDelete(units, path)) {
    case PendingEditResult::kUnchanged: return S_OK;
    case PendingEditResult::kMalformed: return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    case PendingEditResult::kChanged: break;
  }
  if (std::all_of(units.begin(), units.end(), [](wchar_t c) { return c == 0; }))
    return RezIru::Win32Result(RegDeleteValueW(key.get(), kValue));
  return RezIru::Win32Result(RegSetValueExW(key.get(), kValue, 0, REG_MULTI_SZ,
                                            reinterpret_cast<const BYTE*>(units.data()),
                                            static_cast<DWORD>(units.size() * sizeof(wchar_t))));
}

}  // namespace vplug
