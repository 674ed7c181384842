/*
 * Builds the keys naming a Windows release on the file server from the system facts, formatting
 * narrow text with snprintf and widening it. SystemKey is the base: IndexFileName and
 * CleanFileKeyFolder take its result, and VersionKey extends it with the browser level.
 */
#include "sysfile/system_key.h"

#include <cstdio>
#include <cwchar>

namespace sysfile {

namespace {

// The formats are ASCII: render narrow, widen, so the same code runs where wchar_t is 16 or 32 bits.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

}  // namespace

std::wstring SystemKey(const SystemFacts& facts) {
  // Major 5, minor 1, SP3, language 2052 gives "0501.0300.2052"; major 6, minor 1, SP1 gives
  // "0601.0100.0000".
  const unsigned long language = facts.major <= 5 ? facts.uiLanguage : 0;
  char text[64];
  // The fourth two-digit field is always 0.
  std::snprintf(text, sizeof text, "%02lu%02lu.%02lu%02lu.%04lu", static_cast<unsigned long>(facts.major),
                static_cast<unsigned long>(facts.minor), static_cast<unsigned long>(facts.servicePackMajor), 0ul,
                language);
  return Widen(text);
}

// The table is built once, on the first call.
const std::array<const wchar_t*, 18>& IndexedSystemKeys() {
  static const std::array<const wchar_t*, 18> keys = {
      L"0501.0000.1033", L"0501.0000.2052", L"0501.0100.1033", L"0501.0100.2052", L"0501.0200.1033",
      L"0501.0200.2052", L"0501.0300.1033", L"0501.0300.2052", L"0502.0000.1033", L"0502.0000.2052",
      L"0502.0100.1033", L"0502.0100.2052", L"0502.0200.1033", L"0502.0200.2052", L"0600.0000.0000",
      L"0600.0100.0000", L"0601.0000.0000", L"0600.0200.0000",
  };
  return keys;
}

// Only an exact match in the table gives a name: "0501.0300.2052" gives "0501.0300.2052sysfix.idx"
// on x86 and "0501.0300.2052.x64sysfix.idx" on x64.
std::wstring IndexFileName(const std::wstring& systemKey, RezIru::BuildArch arch) {
  const bool x64 = arch == RezIru::BuildArch::kX64;
  for (const wchar_t* key : IndexedSystemKeys()) {
    if (systemKey != key) continue;
    // Vista SP2's index has always carried a name of its own.
    if (systemKey == L"0600.0200.0000") return systemKey + (x64 ? L".x64.idx" : L".idx");
    return systemKey + (x64 ? L".x64sysfix.idx" : L"sysfix.idx");
  }
  return std::wstring();
}

std::wstring VersionKey(const SystemFacts& facts, uint32_t browserLevel) {
  char level[16];
  // Level 800 gives ".0800".
  std::snprintf(level, sizeof level, ".%04lu", static_cast<unsigned long>(browserLevel));
  std::wstring key = SystemKey(facts) + Widen(level);
  // The suffix follows the processor in the facts, not the build architecture that IndexFileName
  // and CleanFileKeyFolder use.
  if (!facts.processorX86) key += L".x64";
  return key;
}

std::wstring CleanFileKeyFolder(const std::wstring& systemKey, RezIru::BuildArch arch) {
  return arch == RezIru::BuildArch::kX64 ? systemKey + L".x64" : systemKey;
}

}  // namespace sysfile
