/*
 * Test helpers for the file repair tests. They read files and the published fixture sets, work out
 * the running system's facts and the fixture path for them, and point the content servers at the
 * local vendor server while a VendorFileServer lives. ServedFileChange and SeededKey make a change
 * that lasts for one object's lifetime: one to a served file, the other to HKLM keys; each
 * object's destructor undoes its change.
 */
#include "sysfile/tests/fetch_fixture_win.h"

#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "server/publish/pe_version.h"
#include "support/digest/md5.h"
#include "support/win/tools_log_win.h"
#include "sysfile/inventory.h"

namespace sysfile_test {

namespace servers = RezIru::testing_servers;

// Each wide character is cut to its low byte, so only ASCII text, such as paths in the tests and
// MD5 hex, comes through unchanged.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  // An unreadable or absent file reads as "<missing>", so tests can compare an absent journal or
  // target like any other content.
  return servers::ReadFileBytes(path, &bytes) ? bytes : std::string("<missing>");
}

std::string Ansi(const std::wstring& text) {
  std::string ansi;
  // Gives the byte form that the tests compare the repair log text against.
  ToThreadAnsi(text.data(), text.size(), &ansi);
  return ansi;
}

sysfile::SystemFacts PrefixFacts() {
  sysfile::SystemFacts facts;
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  // If the call fails, major, minor and service pack keep SystemFacts' defaults.
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    facts.major = version.dwMajorVersion;
    facts.minor = version.dwMinorVersion;
    facts.servicePackMajor = version.wServicePackMajor;
  }
  facts.uiLanguage = GetSystemDefaultUILanguage();
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  facts.processorX86 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL;
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  // A non-Intel processor, or a 32-bit process running under WOW64, counts as a 64-bit system.
  facts.os64 = !facts.processorX86 || wow64;
  wchar_t folder[MAX_PATH];
  // The call returns the length it copied, so only the path itself is taken, and a failure (0)
  // gives an empty string; the buffer is then reused for the system folder.
  facts.windowsFolder.assign(folder, GetWindowsDirectoryW(folder, MAX_PATH));
  facts.systemFolder.assign(folder, GetSystemDirectoryW(folder, MAX_PATH));
  return facts;
}

std::wstring FixtureFile(const sysfile::SystemFacts& facts, const std::string& relative) {
  std::wstring sets = servers::Environment(L"SYSFILE_SETS");
  // Without SYSFILE_SETS there is no path, and FixtureBytes returns empty, which SetUp asserts
  // against.
  if (sets.empty()) return L"";
  // The set name is the OS, language, service pack and processor joined by dashes, ending in -x86
  // or -x64.
  const std::wstring set = sysfile::OsName(facts.major, facts.minor) + L"-" + sysfile::LanguageName(facts.uiLanguage) +
                           L"-" + sysfile::ServicePackName(facts.servicePackMajor) +
                           (facts.processorX86 ? L"-x86" : L"-x64");
  std::wstring path = L"Z:" + sets + L"/" + set + L"/" + std::wstring(relative.begin(), relative.end());
  // "default/gdr/system32/dsound.dll" becomes "default\gdr\system32\dsound.dll" under the set
  // folder.
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::string FixtureBytes(const sysfile::SystemFacts& facts, const std::string& relative) {
  std::string bytes;
  // A failed read is ignored: the caller sees empty bytes.
  servers::ReadFileBytes(FixtureFile(facts, relative), &bytes);
  return bytes;
}

std::wstring Md5Of(const std::string& bytes) {
  const std::string hex = RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size()));
  return std::wstring(hex.begin(), hex.end());
}

bool ReadVersionFromBytes(const std::wstring& path, uint32_t* versionMs, uint32_t* versionLs) {
  std::string bytes;
  if (!servers::ReadFileBytes(path, &bytes)) return false;
  tessaro::publish::PeVersion version;
  if (tessaro::publish::ReadPeVersion(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), version) !=
      tessaro::publish::PeVersionStatus::kOk) {
    return false;
  }
  *versionMs = version.versionMs;
  *versionLs = version.versionLs;
  return true;
}

// For "A\B\C" this opens or creates "A", then "A\B", then "A\B\C" under HKLM; it stops at the
// first failure, leaving m_made false.
SeededKey::SeededKey(const std::wstring& path) {
  size_t at = 0;
  for (;;) {
    const size_t slash = path.find(L'\\', at);
    const std::wstring level = path.substr(0, slash);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, level.c_str(), 0, nullptr, 0, KEY_READ | KEY_WOW64_64KEY, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
      return;
    }
    RegCloseKey(key);
    // Keys that already existed are not recorded, so the destructor leaves them.
    if (disposition == REG_CREATED_NEW_KEY) m_created.push_back(level);
    if (slash == std::wstring::npos) break;
    at = slash + 1;
  }
  m_made = true;
}

SeededKey::~SeededKey() {
  // Deepest first: a key that still has subkeys cannot be deleted this way.
  for (auto level = m_created.rbegin(); level != m_created.rend(); ++level) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, level->c_str(), KEY_WOW64_64KEY, 0);
  }
}

std::wstring KbUpdateKey(const sysfile::SystemFacts& facts) {
  if (facts.major == 5) return L"SOFTWARE\\Microsoft\\Updates\\Windows XP\\SP4\\KB2618444";
  return L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages\\"
         L"Package_for_KB2618444~31bf3856ad364e35~amd64~~6.1.1.0";
}

VendorFileServer::VendorFileServer() {
  const std::wstring port = servers::Environment(L"NET_VENDOR_PORT");
  // Without NET_VENDOR_PORT the host stays empty, which the tests assert against.
  if (port.empty()) return;
  m_host = L"127.0.0.1:" + port;
  RezIru::SetContentServersForTesting(nullptr, m_host.c_str());
}

VendorFileServer::~VendorFileServer() { RezIru::SetContentServersForTesting(nullptr, nullptr); }

size_t AccessLogMark() { return servers::VendorAccessLog().size(); }

std::vector<std::string> RequestsSince(size_t mark) { return servers::VendorRequestsSince(mark); }

size_t CountStartingWith(const std::vector<std::string>& requests, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& request : requests) n += request.rfind(prefix, 0) == 0;
  return n;
}

ServedFileChange::ServedFileChange(const std::string& relative, const std::string* bytes)
    : m_path(servers::VendorContentPath(relative)) {
  m_existed = servers::ReadFileBytes(m_path, &m_original);
  // A null bytes pointer removes the served file instead; m_done is then false if it did not
  // exist.
  m_done = bytes ? servers::WriteFileBytes(m_path, *bytes) : (m_existed && DeleteFileW(m_path.c_str()));
}

ServedFileChange::~ServedFileChange() {
  // Puts the original bytes back, or deletes the file that was written where none existed.
  if (m_existed) {
    servers::WriteFileBytes(m_path, m_original);
  } else {
    DeleteFileW(m_path.c_str());
  }
}

std::string ServedBytes(const std::string& relative) {
  std::string bytes;
  servers::ReadFileBytes(servers::VendorContentPath(relative), &bytes);
  return bytes;
}

}  // namespace sysfile_test
