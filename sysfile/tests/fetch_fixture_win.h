// What the lookup's Wine tests share: facts of the prefix they run in, the published fixture set of that
// system, seeded registry keys, the vendor server's access log and its served content.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sysfile/signature_test_win.h"
#include "sysfile/system_facts.h"

namespace sysfile_test {

// The facts of this prefix, measured with the raw calls (not the product's reader).
sysfile::SystemFacts PrefixFacts();

// A file of the fixture set built for these facts ("<os>-<lang>-<sp>-<arch>"), by its path in the set
// ("kb2618444/gdr/system32/wininet.dll"), as a Windows path.
std::wstring FixtureFile(const sysfile::SystemFacts& facts, const std::string& relative);
// Its bytes and their MD5 (lower-case hex), computed here; empty when it cannot be read.
std::string FixtureBytes(const sysfile::SystemFacts& facts, const std::string& relative);
std::wstring Md5Of(const std::string& bytes);

// The fixed version read from the file's bytes (the publisher's PE reader): Wine's loader answers a version
// query about a file named "wininet.dll" with its own loaded WinINet's resource (it matches loaded modules by
// file name), whatever the file holds.
bool ReadVersionFromBytes(const std::wstring& path, uint32_t* versionMs, uint32_t* versionLs);

// Wine has no catalogs and no signed system files: the test says what is signed.
class FakeSignature final : public sysfile::ISignatureTest {
public:
  bool IsSigned(const std::wstring&) override { return answer; }
  bool answer = false;
};


// The KB update of the fixtures as this release lists it: XP a key "Windows XP\SP4\KB2618444" under the Updates
// key, Windows 7 the servicing package "Package_for_KB2618444~31bf3856ad364e35~amd64~~6.1.1.0"; in the 64-bit
// view, made for the life of the object and removed with every level it made.
class SeededKey {
public:
  explicit SeededKey(const std::wstring& path);  // below HKEY_LOCAL_MACHINE
  ~SeededKey();
  SeededKey(const SeededKey&) = delete;
  SeededKey& operator=(const SeededKey&) = delete;
  bool Made() const { return m_made; }

private:
  std::vector<std::wstring> m_created;  // deepest last
  bool m_made = false;
};
std::wstring KbUpdateKey(const sysfile::SystemFacts& facts);

// The vendor server of tests/http/with-servers as the file server while the object lives; Host() is empty when
// the program does not run under it.
class VendorFileServer {
public:
  VendorFileServer();
  ~VendorFileServer();
  VendorFileServer(const VendorFileServer&) = delete;
  VendorFileServer& operator=(const VendorFileServer&) = delete;
  const std::wstring& Host() const { return m_host; }

private:
  std::wstring m_host;
};

// Text helpers of the server tests: ASCII text as bytes, a file's bytes ("<missing>" when it cannot be read),
// wide text in the thread's ANSI code page (as Tools.log holds it).
std::string Narrow(const std::wstring& text);
std::string Bytes(const std::wstring& path);
std::string Ansi(const std::wstring& text);

// Requests the vendor server answered after mark, as "TARGET STATUS".
size_t AccessLogMark();
std::vector<std::string> RequestsSince(size_t mark);
size_t CountStartingWith(const std::vector<std::string>& requests, const std::string& prefix);

// A served file (path below the vendor content folder, '/'-separated) changed for the life of the object and
// put back after: replaced by bytes, or removed (null).
class ServedFileChange {
public:
  ServedFileChange(const std::string& relative, const std::string* bytes);
  ~ServedFileChange();
  ServedFileChange(const ServedFileChange&) = delete;
  ServedFileChange& operator=(const ServedFileChange&) = delete;
  bool Done() const { return m_done; }

private:
  std::wstring m_path;
  std::string m_original;
  bool m_existed = false;
  bool m_done = false;
};
std::string ServedBytes(const std::string& relative);

}  // namespace sysfile_test
