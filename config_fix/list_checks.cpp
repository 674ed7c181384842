// What a list may name: digests, paths below the game folder, list folders on the file server.
#include <cstring>

#include "config_fix/game_lists.h"

namespace gamefix {
namespace {

bool IsHexDigit(char c) {
  // ASCII hex digits in either case.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only `a` is upper-cased, so `b` must already be upper case, as each device name passed here
    // is: "con" matches "CON".
    const char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Windows opens a device for these names whatever extension follows; a base name with trailing blanks
// ("CON .txt") reaches the device too.
bool IsDeviceName(std::string_view component) {
  // The base runs to the first dot, so "nul.tar.gz" gives "nul". Trailing blanks are then trimmed,
  // so "CON .txt" gives "CON".
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (EqualsNoCase(base, device)) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9; a trailing 0 does not match.
  return base.size() == 4 && (EqualsNoCase(base.substr(0, 3), "COM") || EqualsNoCase(base.substr(0, 3), "LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

bool IsSafeComponent(std::string_view component) {
  // An empty component comes from a doubled or trailing backslash and is refused.
  if (component.empty() || component == "." || component == "..") return false;
  for (char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes and the characters Windows refuses in names are rejected. ':' would also name
    // a drive or stream, and '/' would act as a second separator. Bytes from 0x80 up pass as ANSI
    // text.
    if (byte < 0x20 || byte == 0x7F || std::strchr(":/*?\"<>|", c) != nullptr) return false;
  }
  // Windows drops trailing dots and spaces, so "a.exe." would open "a.exe". Such names are refused
  // to keep each name exact.
  if (component.back() == '.' || component.back() == ' ') return false;
  return !IsDeviceName(component);
}

}  // namespace

bool IsMd5Text(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

bool IsSafeListPath(std::string_view path) {
  // The path must start with a backslash, so "C:\x.exe" and "x.exe" are refused.
  if (path.empty() || path.front() != '\\') return false;
  path.remove_prefix(1);
  for (;;) {
    const size_t slash = path.find('\\');
    // For the last component, substr with npos takes the rest: "\bin\x.dll" checks "bin", then
    // "x.dll".
    if (!IsSafeComponent(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

bool IsListFolderName(std::string_view folder) {
  // An empty name passes, because the loop never runs.
  if (folder == "." || folder == "..") return false;
  for (char c : folder) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

const char* ListStatusText(ListStatus status) {
  switch (status) {
    case ListStatus::kOk: return "ok";
    case ListStatus::kTooLarge: return "list too large";
    case ListStatus::kTooDeep: return "list nested too deeply";
    case ListStatus::kNotXml: return "list is not well-formed XML";
    case ListStatus::kNoRoot: return "list has no root element";
    case ListStatus::kBadMd5: return "list names an MD5 that is not 32 hex digits";
    case ListStatus::kBadPath: return "list names an unsafe file path";
    case ListStatus::kBadFolder: return "list names an unsafe list folder";
  }
  // Reached only for a value outside the enumeration.
  return "unknown list status";
}

}  // namespace gamefix
