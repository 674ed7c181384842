/*
 * Names the running system by release, UI language and service pack, and turns update key names
 * into the lower-case form the publishing side writes. FillInventoryNames joins the three name
 * functions and seeds the update set with "default". An unknown release or language gives an empty
 * name rather than a failure.
 */
#include "sysfile/inventory.h"

namespace sysfile {

namespace {

// Changes only A-Z, so "KB123" becomes "kb123" while any non-ASCII letter passes through
// unchanged.
std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

}  // namespace

std::wstring OsName(uint32_t major, uint32_t minor) {
  if (major == 5 && minor == 1) return L"xp";
  if (major == 5 && minor == 2) return L"2003";
  if (major == 6 && minor == 0) return L"vista";
  if (major == 6 && minor == 1) return L"win7";
  return std::wstring();
}

std::wstring LanguageName(uint16_t uiLanguage) {
  if (uiLanguage == 1033) return L"enu";
  if (uiLanguage == 2052) return L"chs";
  return std::wstring();
}

std::wstring ServicePackName(uint32_t servicePackMajor) { return L"sp" + std::to_wstring(servicePackMajor); }

void FillInventoryNames(const SystemFacts& facts, SystemInventory* inventory) {
  inventory->os = OsName(facts.major, facts.minor);
  inventory->language = LanguageName(facts.uiLanguage);
  inventory->servicePack = ServicePackName(facts.servicePackMajor);
  inventory->updates.insert(L"default");
}

// Registry key names are ASCII in practice; lower case is ASCII only, so that the names match what the
// publishing side (Linux) writes, whatever the system's locale.
std::wstring UpdateNameFromUpdatesKey(const std::wstring& keyName) { return AsciiLower(keyName); }

std::wstring UpdateNameFromCbsPackage(const std::wstring& packageName) {
  // Only the first '~' splits: "Abc_X~x86~en" gives "abc_x", and a name that starts with '~' gives
  // an empty name.
  const size_t tilde = packageName.find(L'~');
  if (tilde == std::wstring::npos) return std::wstring();
  return AsciiLower(packageName.substr(0, tilde));
}

// Upper-case letters fail, so names must pass through AsciiLower first; "default" passes this same
// test.
bool IsUpdateName(const std::wstring& name) {
  if (name.empty()) return false;
  for (wchar_t c : name) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
    if (!ok) return false;
  }
  return true;
}

bool IsBranchName(const std::wstring& name) {
  return name == L"gdr" || name == L"rtm" || name == L"qfe" || name == L"ldr";
}

}  // namespace sysfile
