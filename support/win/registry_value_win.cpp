#include "support/win/registry_value_win.h"

#include <cstring>
#include <new>

namespace RezIru {
namespace {

// Most values read here are paths: the first read fits them, longer ones take one more.
constexpr DWORD kFirstReadBytes = MAX_PATH * sizeof(wchar_t);
// A value rewritten between reads takes another round; one that changes this often is given up.
constexpr int kReadRounds = 8;

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

LONG QueryRegistryValue(HKEY key, const wchar_t* name, DWORD maxBytes, DWORD* type, std::vector<BYTE>* bytes) {
  *type = REG_NONE;
  DWORD capacity = maxBytes < kFirstReadBytes ? maxBytes : kFirstReadBytes;
  for (int round = 0; round < kReadRounds; ++round) {
    try {
      bytes->resize(capacity);
    } catch (const std::bad_alloc&) {
      bytes->clear();
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    BYTE none = 0;  // a zero-length read still passes a buffer, or the call would only measure
    DWORD found = REG_NONE, length = capacity;
    LONG err = RegQueryValueExW(key, name, nullptr, &found, capacity ? bytes->data() : &none, &length);
    *type = found;
    if (err == ERROR_SUCCESS) {
      bytes->resize(length);
      return ERROR_SUCCESS;
    }
    if (err != ERROR_MORE_DATA) {
      bytes->clear();
      return err;
    }
    // The registry says how long the value is now; a key that does not say is read with a doubled buffer.
    ULONGLONG need = length;
    if (need <= capacity) need = capacity >= maxBytes ? ULONGLONG(maxBytes) + 1 : ULONGLONG(capacity) * 2 + 2;
    if (need > maxBytes) {
      if (length > capacity || capacity >= maxBytes) {
        bytes->clear();
        return ERROR_FILE_TOO_LARGE;
      }
      need = maxBytes;
    }
    capacity = static_cast<DWORD>(need);
  }
  bytes->clear();
  return ERROR_MORE_DATA;
}

LONG ReadRegistryString(HKEY key, const wchar_t* name, const RegistryStringRules& rules, std::wstring* text,
                        DWORD* type) {
  DWORD found = REG_NONE;
  std::vector<BYTE> bytes;
  LONG err = QueryRegistryValue(key, name, rules.maxBytes, &found, &bytes);
  if ((err == ERROR_SUCCESS || err == ERROR_FILE_TOO_LARGE) && !IsStringType(found)) return ERROR_DATATYPE_MISMATCH;
  if (err != ERROR_SUCCESS) return err;
  if (rules.evenSizeRequired && bytes.size() % sizeof(wchar_t) != 0) return ERROR_INVALID_DATA;
  std::wstring units;
  try {
    units.resize(bytes.size() / sizeof(wchar_t));
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!units.empty()) std::memcpy(&units[0], bytes.data(), units.size() * sizeof(wchar_t));
  if (rules.terminatorRequired && (units.empty() || units.back() != L'\0')) return ERROR_INVALID_DATA;
  if (rules.endsAtFirstNul) {
    units.resize(units.find(L'\0') == std::wstring::npos ? units.size() : units.find(L'\0'));
  } else {
    while (!units.empty() && units.back() == L'\0') units.pop_back();
  }
  text->swap(units);
  if (type) *type = found;
  return ERROR_SUCCESS;
}

}  // namespace RezIru
