/*
 * Turns dotted version texts into numbers that can be compared, checks that a server entry has a
 * strict version and a 32-digit hex MD5, and writes the two version words of a fixed file version
 * as text. PackVersion is lenient: it reads each dot-separated part up to its first non-digit.
 * IsWellFormedVersion is strict: it accepts only one to four all-digit parts, each at most 65535.
 */
#include "sysfile/version_order.h"

#include <cstdio>

namespace sysfile {

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsHexDigit(wchar_t c) { return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

}  // namespace

uint64_t PackVersion(const std::wstring& version) {
  uint64_t packed = 0;
  size_t position = 0;
  for (int part = 0; part < 4; ++part) {
    uint32_t value = 0;
    if (position <= version.size()) {
      size_t i = position;
      // Only the low 16 bits count; keeping the sum small also keeps a long run of digits from overflowing.
      for (; i < version.size() && IsDigit(version[i]); ++i) value = (value * 10 + (version[i] - L'0')) & 0xFFFF;
      const size_t dot = version.find(L'.', position);
      // The position skips past the next dot whatever the part held, so "3a.4b" reads 3 and then
      // 4. With no dot left it moves one past the end, and every later part becomes 0.
      position = dot == std::wstring::npos ? version.size() + 1 : dot + 1;
    }
    packed = (packed << 16) | value;
  }
  return packed;
}

bool IsWellFormedVersion(const std::wstring& version) {
  size_t parts = 0, i = 0;
  while (true) {
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < version.size() && IsDigit(version[i]); ++i, ++digits) {
      value = value * 10 + (version[i] - L'0');
      // Checking after each digit stops at once: "65536" fails on its last digit, and a long run
      // of digits never gets the chance to overflow.
      if (value > 0xFFFF) return false;
    }
    if (digits == 0) return false;
    if (++parts > 4) return false;
    if (i == version.size()) return true;
    if (version[i] != L'.') return false;
    ++i;
  }
}

bool IsMd5Hex(const std::wstring& text) {
  if (text.size() != 32) return false;
  for (wchar_t c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

std::wstring FixedVersionText(uint32_t versionMs, uint32_t versionLs) {
  char text[48];
  // Each half is at most 0xFFFF, so it stays non-negative as an int, and four five-digit parts fit
  // easily in 48 bytes.
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(versionMs >> 16), static_cast<int>(versionMs & 0xFFFF),
                static_cast<int>(versionLs >> 16), static_cast<int>(versionLs & 0xFFFF));
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace sysfile
