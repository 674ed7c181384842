/*
 * Builds the registry script that puts saved values back. A fixed header and the key in brackets
 * come first, then one line per value, either hex data or "-" for deletion. The whole text becomes
 * UTF-16LE bytes after a byte-order mark.
 */
#include "sysfile/saved_values.h"

namespace sysfile {
namespace {

// Writes each code unit low byte first (little-endian), keeping only the low 16 bits of every
// wchar_t.
void AppendUtf16(const std::wstring& text, std::string* out) {
  for (wchar_t c : text) {
    const uint16_t unit = static_cast<uint16_t>(c);
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
  }
}

// A value name as regedit reads it between quotes.
std::wstring QuotedName(const std::wstring& name) {
  // An empty name is the key's default value, which regedit writes as a bare @ without quotes.
  if (name.empty()) return L"@";
  std::wstring quoted = L"\"";
  for (wchar_t c : name) {
    if (c == L'\\' || c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

// Example: type 7 with bytes {0x0A, 0xFF} gives "hex(7):0a,ff"; no bytes gives "hex(7):".
std::wstring HexData(uint32_t type, const std::vector<uint8_t>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  wchar_t typeHex[9];
  int n = 0;
  // The type in lower-case hex without leading zeros, as regedit writes it.
  for (int shift = 28; shift >= 0; shift -= 4) {
    const uint32_t digit = (type >> shift) & 0xF;
    // Skips leading zero digits until the first non-zero one; the last digit is always kept, so
    // type 0 still writes "0".
    if (digit || n || shift == 0) typeHex[n++] = kDigits[digit];
  }
  std::wstring text = L"hex(" + std::wstring(typeHex, n) + L"):";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += L',';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

std::string SavedValuesScript(const std::wstring& keyPath, const std::vector<SavedValue>& values) {
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[" + keyPath + L"]\r\n";
  for (const SavedValue& value : values) {
    text += QuotedName(value.name) + L"=" + (value.present ? HexData(value.type, value.bytes) : L"-") + L"\r\n";
  }
  text += L"\r\n";
  // 0xFF 0xFE is the UTF-16LE byte-order mark that regedit expects at the start of the file.
  std::string bytes("\xFF\xFE", 2);
  AppendUtf16(text, &bytes);
  return bytes;
}

}  // namespace sysfile
