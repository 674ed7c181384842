#include "repair/reg_key_helper_win.h"

#include <vector>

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

void CRegKeyHepler::Close() {
  if (m_hKey) {
    RegCloseKey(m_hKey);
    m_hKey = nullptr;
  }
}

LONG CRegKeyHepler::QueryStringValue(const wchar_t* name, std::wstring& out) const {
  // The value may change between the size query and the read: a few rounds, each sized from what the
  // registry reports, and every read checked the same way.
  DWORD size = 260 * sizeof(wchar_t);
  for (int round = 0; round < 4; ++round) {
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
    DWORD type = 0, got = static_cast<DWORD>((buf.size() - 1) * sizeof(wchar_t));
    LONG err = RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
    if (err == ERROR_MORE_DATA) {
      if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
      if (got > kMaxStringBytes) return ERROR_INVALID_DATA;
      size = got + sizeof(wchar_t);
      continue;
    }
    if (err != ERROR_SUCCESS) return err;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    if (got % sizeof(wchar_t) != 0 || got < sizeof(wchar_t) || buf[got / sizeof(wchar_t) - 1] != L'\0')
      return ERROR_INVALID_DATA;
    out.assign(buf.data());  // up to the first NUL
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}
