/*
 * Reads the installed version of each of the three games from where the game records it.
 * ReadInstalledVersion dispatches on the game id. Crossfire uses the first line of version.dat,
 * csol the BuildNumber in HShield\bldinfo.ini (logging when it is absent), and DNF the
 * DisplayVersion of its uninstall key. Unknown ids return false.
 */
#include "config_fix/game_version_win.h"

#include <windows.h>

#include "config_fix/game_file_win.h"
#include "repair/reg_key_helper_win.h"
#include "support/win/handle_win.h"
#include "support/win/tools_log_win.h"

namespace gamefix {

namespace {

constexpr size_t kMaxVersionChars = 1023;

// The first line of a UTF-16 little-endian text, its byte-order mark skipped.
bool ReadCrossfireVersion(const std::wstring& folder, std::wstring* version) {
  RezIru::FileHandle file(CreateFileW((folder + L"\\version.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  // The read below stops one character short of the buffer: it covers the mark plus 1023
  // characters, and the last element stays zero.
  wchar_t text[kMaxVersionChars + 2] = {};  // room for the mark
  DWORD read = 0;
  if (!ReadFile(file.get(), text, sizeof text - sizeof(wchar_t), &read, nullptr)) return false;
  // An odd trailing byte is dropped by the division.
  size_t begin = 0, end = read / sizeof(wchar_t);
  // A leading 0xFEFF is the byte-order mark and is skipped.
  if (end > 0 && text[0] == 0xFEFF) begin = 1;
  size_t stop = begin;
  // Scanning stops at CR, LF, NUL or after 1023 characters: "\xFEFF" followed by "1.0.2\r\n..."
  // gives "1.0.2".
  while (stop < end && stop - begin < kMaxVersionChars && text[stop] != L'\r' && text[stop] != L'\n' && text[stop])
    ++stop;
  *version = std::wstring(text + begin, stop - begin);
  // An empty first line counts as no version.
  return !version->empty();
}

bool ReadCsolVersion(const std::wstring& folder, std::wstring* version) {
  wchar_t text[254] = {};
  // A missing file, section or key leaves the empty default; the 254 includes the terminator.
  GetPrivateProfileStringW(L"Build", L"BuildNumber", L"", text, 254, (folder + L"\\HShield\\bldinfo.ini").c_str());
  *version = text;
  if (!version->empty()) return true;
  // A missing build number is logged to Tools.log before returning false.
  static const wchar_t kNoVersion[] = L"\r\ncsol没有知道版本信息 bldinfo.ini文件\r\n";
  AppendToolsLogWide(kNoVersion, wcslen(kNoVersion));
  return false;
}

void ReadDnfVersion(std::wstring* version) {
  // The game's installer is a 32-bit program: its uninstall entry lies in the 32-bit view.
  REGSAM access = KEY_READ;
#ifdef _WIN64
  access |= KEY_WOW64_32KEY;
#endif
  CRegKeyHepler key;
  version->clear();
  // Without the key, `version` stays cleared.
  if (key.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DNF", access) ==
      ERROR_SUCCESS) {
    key.QueryStringValue(L"DisplayVersion", *version);
  }
}

}  // namespace

bool ReadInstalledVersion(int gameId, const std::wstring& folder, std::wstring* version) {
  switch (gameId) {
    case kCrossfire: return ReadCrossfireVersion(folder, version);
    case kCsol: return ReadCsolVersion(folder, version);
    // DNF always reports success, even with an empty version.
    case kDnf: ReadDnfVersion(version); return true;
  }
  return false;
}

}  // namespace gamefix
