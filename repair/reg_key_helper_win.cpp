#include "repair/reg_key_helper_win.h"

#include "support/win/registry_value_win.h"

namespace {

// Larger string values than this are not what any repair reads; refusing them bounds the allocation.
constexpr DWORD kMaxStringBytes = 1u << 20;

}  // namespace

LONG CRegKeyHepler::Open(HKEY root, const wchar_t* path, REGSAM access) {
  HKEY key = nullptr;
  LONG err = RegOpenKeyExW(root, path, 0, access, &key);
  if (err == ERROR_SUCCESS) Attach(key);
  return err;
}

LONG CRegKeyHepler::QueryStringValue(const wchar_t* name, std::wstring& out) const {
  // Whole UTF-16 units ending in a NUL; the text stops at the first NUL.
  static const RezIru::RegistryStringRules kRules = {kMaxStringBytes, true, true, true};
  LONG err = RezIru::ReadRegistryString(m_key.get(), name, kRules, &out, nullptr);
  return err == ERROR_DATATYPE_MISMATCH || err == ERROR_FILE_TOO_LARGE ? ERROR_INVALID_DATA : err;
}
