/*
 * Small registry reads shared by the input-method check and repair: a key opened for reading, a
 * four-byte DWORD, a string up to a memory bound, and a case-blind substring test.
 */
#include "sysfile/input_settings_win.h"

#include <vector>

#include "support/win/registry_value_win.h"

namespace sysfile {
namespace {

// Values are read whole whatever their length; this only bounds memory against a planted giant.
constexpr DWORD kMaxValueBytes = 1u << 20;

}  // namespace

// On any open failure the returned key stays empty, which callers test through its boolean form.
RezIru::RegKey OpenForReading(HKEY root, const std::wstring& path) {
  RezIru::RegKey key;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) key.reset(opened);
  return key;
}

bool ReadDword(HKEY key, const wchar_t* name, DWORD* value) {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
  if (RezIru::QueryRegistryValue(key, name, sizeof(DWORD), &type, &bytes) != ERROR_SUCCESS) return false;
  // Only a REG_DWORD of exactly four bytes counts; the bytes are then joined little-endian, so 04
  // 00 00 00 reads as 4.
  if (type != REG_DWORD || bytes.size() != sizeof(DWORD)) return false;
  *value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
           static_cast<DWORD>(bytes[3]) << 24;
  return true;
}

bool ReadString(HKEY key, const wchar_t* name, std::wstring* text) {
  const RezIru::RegistryStringRules rules = {kMaxValueBytes, false, false, true};
  return RezIru::ReadRegistryString(key, name, rules, text, nullptr) == ERROR_SUCCESS;
}

bool ContainsNoCase(const std::wstring& text, const wchar_t* part) {
  std::wstring lower = text, wanted = part;
  // Both sides are lowered with the system's case mapping rather than ASCII only, so "KBDUS.DLL"
  // matches "kbdus.dll".
  CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
  CharLowerBuffW(&wanted[0], static_cast<DWORD>(wanted.size()));
  return lower.find(wanted) != std::wstring::npos;
}

}  // namespace sysfile
