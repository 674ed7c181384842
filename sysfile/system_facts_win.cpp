/*
 * Reads the running Windows into SystemFacts: version, service pack, UI language, processor and
 * bitness, plus the Windows and system folders. Nothing is stored in *facts unless all of it was
 * read. The browser level is read separately and depends on the release: on XP and 2003 it comes
 * from child keys of the Updates branch, on Vista from Internet Explorer's Version value, and on 7
 * it is a fixed 800.
 */
#include "sysfile/system_facts_win.h"

#include <string>
#include <vector>

#include "support/win/handle_win.h"
#include "support/win/registry_value_win.h"
#include "support/win/result_win.h"
#include "support/wow64_win.h"

namespace sysfile {
namespace {

using FolderFn = UINT(WINAPI*)(LPWSTR, UINT);

// A folder from GetWindowsDirectoryW / GetSystemDirectoryW, grown to the length asked for, without a
// trailing backslash.
HRESULT ReadFolder(FolderFn read, std::wstring* folder) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 3; ++attempt) {
    UINT length = read(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length == 0) return RezIru::LastErrorResult();
    // A result below the buffer size is the copied length. Otherwise it is the size required,
    // including the terminator, and the call is retried at that size, up to three attempts.
    if (length < buffer.size()) {
      folder->assign(buffer.data(), length);
      if (!folder->empty() && folder->back() == L'\\') folder->pop_back();
      return S_OK;
    }
    buffer.resize(length + 1);  // the length asked for includes the terminator
  }
  return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

bool HasChildKey(HKEY key, const wchar_t* name) {
  RezIru::RegKey child;
  // KEY_WOW64_64KEY makes a 32-bit process read the 64-bit registry view rather than its
  // redirected one.
  LONG err = RegOpenKeyExW(key, name, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, child.put());
  // A child we may not open is still there.
  return err == ERROR_SUCCESS || err == ERROR_ACCESS_DENIED;
}

uint32_t UpdatesBrowserLevel(const wchar_t* productKey) {
  RezIru::RegKey key;
  // A missing Updates key means no later browser is recorded, so the base level 600 is returned.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
    return 600;
  // IE8 is checked first, so a system with both IE7 and IE8 child keys reports 800.
  if (HasChildKey(key.get(), L"IE8")) return 800;
  if (HasChildKey(key.get(), L"IE7")) return 700;
  return 600;
}

uint32_t InternetExplorerLevel() {
  // A Vista Version value that is missing or unreadable counts as 700.
  constexpr uint32_t kMissing = 700;
  RezIru::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return kMissing;
  static const RezIru::RegistryStringRules kRules = {4096, false, false, true};
  std::wstring version;
  if (RezIru::ReadRegistryString(key.get(), L"Version", kRules, &version, nullptr) != ERROR_SUCCESS) return kMissing;
  uint32_t major = 0;
  size_t digits = 0;
  // Reads up to three leading digits. Example: "8.0.6001.18702" gives 8 and so 800; "100.0" gives
  // 100, which the range check rejects.
  for (; digits < version.size() && digits < 3 && version[digits] >= L'0' && version[digits] <= L'9'; ++digits)
    major = major * 10 + static_cast<uint32_t>(version[digits] - L'0');
  // The level is written with four digits into the version key: a major version of 1 to 99 fits it.
  if (major < 1 || major > 99) return kMissing;
  return major * 100;
}

}  // namespace

HRESULT ReadSystemFacts(SystemFacts* facts) {
  SystemFacts read;
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return RezIru::LastErrorResult();
  read.major = version.dwMajorVersion;
  read.minor = version.dwMinorVersion;
  read.servicePackMajor = version.wServicePackMajor;
  read.uiLanguage = GetSystemDefaultUILanguage();

  SYSTEM_INFO system = {};
  GetSystemInfo(&system);  // a 32-bit process on 64-bit Windows is told x86 here
  read.processorX86 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL;
  // A 32-bit process on 64-bit Windows sees processorX86 true, so the WOW64 flag decides bitness
  // in that case.
  read.os64 = !read.processorX86 || RezIru::g_isWow64;

  RETURN_IF_FAILED(ReadFolder(GetWindowsDirectoryW, &read.windowsFolder));
  RETURN_IF_FAILED(ReadFolder(GetSystemDirectoryW, &read.systemFolder));
  *facts = std::move(read);
  return S_OK;
}

uint32_t ReadBrowserLevel(const SystemFacts& facts) {
  if (facts.major == 5 && facts.minor == 1) return UpdatesBrowserLevel(L"SOFTWARE\\Microsoft\\Updates\\Windows XP\\SP0");
  if (facts.major == 5 && facts.minor == 2)
    return UpdatesBrowserLevel(L"SOFTWARE\\Microsoft\\Updates\\Windows Server 2003\\SP0");
  if (facts.major == 6 && facts.minor == 0) return InternetExplorerLevel();
  if (facts.major == 6 && facts.minor == 1) return 800;
  // Releases other than 5.1, 5.2, 6.0 and 6.1 get level 0.
  return 0;
}

}  // namespace sysfile
