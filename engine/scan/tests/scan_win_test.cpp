// The scanner against a seeded registry and files it writes: each place in HKLM and HKCU, both registry views
// of 64-bit Windows, class registrations in either hive, and server paths of every form.
#include <gtest/gtest.h>

#include <windows.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "engine/scan/registration_win.h"
#include "engine/scan/tests/scan_seeds_win.h"
#include "support/wow64_win.h"
#include "tests/win/file_bytes_win.h"

namespace {

using vplug::Finding;
using vplug::Hive;
using vplug::Place;
using vplug::View;
using namespace scantest;

std::wstring Folder(UINT (WINAPI* query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1] = {};
  UINT length = query(buffer, MAX_PATH + 1);
  return std::wstring(buffer, length);
}

std::wstring ThisFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring Replace(std::wstring text, const std::map<std::wstring, std::wstring>& tokens) {
  for (const auto& token : tokens)
    for (size_t at; (at = text.find(token.first)) != std::wstring::npos;) text.replace(at, token.first.size(), token.second);
  return text;
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// The name a registration goes by: the value's name, or the last component of its key.
std::wstring HookName(const Finding& f) {
  return f.hook.wholeKey ? f.hook.keyPath.substr(f.hook.keyPath.rfind(L'\\') + 1) : f.hook.valueName;
}

class Recorder : public vplug::ScanSink {
public:
  explicit Recorder(int stopAfterScanning = -1) : m_stopAfter(stopAfterScanning) {}
  bool StopRequested() override {
    m_stopAnswered = m_stopAfter >= 0 && static_cast<int>(scanning.size()) >= m_stopAfter;
    return m_stopAnswered;
  }
  void OnScanning(const std::wstring& item) override {
    if (m_stopAnswered) eventsAfterStop++;
    scanning.push_back(item);
  }
  void OnFinding(const Finding& finding) override {
    if (m_stopAnswered) eventsAfterStop++;
    findings.push_back(finding);
  }
  std::vector<std::wstring> scanning;
  std::vector<Finding> findings;
  int eventsAfterStop = 0;

private:
  int m_stopAfter;
  bool m_stopAnswered = false;
};

std::wstring Clsid(int n) {
  wchar_t text[40];
  wsprintfW(text, L"{7e57c0%02x-0000-4c11-8a00-0000000000%02x}", n, n);
  return text;
}

// A registration to seed: a key named by id (key places), a value named by id (value places), or an
// extension key whose value names the server.
struct Hook {
  int id;
  Place place;
  Hive hive;
  View view;
  const wchar_t* extensionValue;  // ClsidExtension or Exec, for extensions
  const wchar_t* extensionText;
};

// A class registration: the InprocServer32 default value in one hive and view.
struct ClassSeed {
  int id;
  Hive hive;
  View view;
  DWORD type;
  const wchar_t* server;  // tokens: {tmp} {sys} {wow} {win}
  bool terminated;
};

struct Expected {
  int id;
  Place place;
  Hive hive;
  View view;
  int classHive;         // 0: no class key; else the Hive's value
  const wchar_t* dll;    // tokens as above
  const char* file;      // whose bytes the MD5 must be of; null: not a regular file
  bool version;          // the fixture DLL's version strings
};

constexpr int kExtensionWithClass = 7;

class Scan : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_tokens[L"{tmp}"] = std::wstring(temp) + L"tessaro-scan-" + std::to_wstring(GetCurrentProcessId());
    m_tokens[L"{sys}"] = Folder(GetSystemDirectoryW);
    m_tokens[L"{wow}"] = engine_test::SysWow64Folder();
    m_tokens[L"{win}"] = Folder(GetSystemWindowsDirectoryW);
    ASSERT_EQ(m_tokens[L"{wow}"].empty(), !m_64bit) << "SysWOW64 exists exactly on 64-bit Windows";

    m_files["plain"] = "synthetic plug-in bytes";
    m_files["sys"] = "the 64-bit system folder's copy";
    m_files["wow"] = "the 32-bit system folder's copy";
    m_files["win"] = "the Windows folder's copy";
    m_files["ver"] = test::ReadFileBytes(ThisFolder() + L"\\scan_version_fixture.dll");
    ASSERT_FALSE(m_files["ver"].empty());
    // Past the size the scanner reads whole: hashed in chunks, its version resource asked of the system.
    m_files["big"] = m_files["ver"] + std::string(16 * 1024 * 1024, '\x5a');
    m_files["bigsys"] = m_files["ver"] + std::string(16 * 1024 * 1024 + 1, '\x59');
    ASSERT_TRUE(m_seeds.Folder(Path(L"{tmp}")));
    ASSERT_TRUE(m_seeds.File(Path(L"{tmp}\\plain.dll"), m_files["plain"]));
    ASSERT_TRUE(m_seeds.File(Path(L"{tmp}\\ver.dll"), m_files["ver"]));
    ASSERT_TRUE(m_seeds.File(Path(L"{tmp}\\big.dll"), m_files["big"]));
    ASSERT_TRUE(m_seeds.Folder(Path(L"{tmp}\\dir.dll")));
    ASSERT_TRUE(m_seeds.File(Path(L"{sys}\\tessaro_scan_rel.dll"), m_files["sys"]));
    if (m_64bit) {
      // A file of the same name in each system folder: the view decides which one a finding reads.
      ASSERT_TRUE(m_seeds.File(Path(L"{wow}\\tessaro_scan_rel.dll"), m_files["wow"]));
      ASSERT_TRUE(m_seeds.File(Path(L"{wow}\\tessaro_scan_big.dll"), m_files["wow"]));
    }
    ASSERT_TRUE(m_seeds.File(Path(L"{win}\\tessaro_scan_win.dll"), m_files["win"]));
  }

  std::wstring Path(const wchar_t* text) { return Replace(text, m_tokens); }

  void SeedHook(const Hook& h) {
    static const std::map<Place, const wchar_t*> kKeyOf = {
        {Place::kBrowserHelper, kBho}, {Place::kExtension, kExtensions}, {Place::kActiveX, kActiveX}};
    std::wstring name = Clsid(h.id);
    const wchar_t* valueKey = h.place == Place::kToolbar && h.hive == Hive::kUser ? kToolbarWeb
                              : h.place == Place::kToolbar                        ? kToolbar
                              : h.place == Place::kUrlSearchHook                  ? kSearchHooks
                              : h.place == Place::kShellExecuteHook               ? kExecHooks
                                                                                  : nullptr;
    if (valueKey) {
      ASSERT_TRUE(m_seeds.Text(h.hive, h.view, valueKey, name, L""));
    } else if (h.extensionValue) {
      ASSERT_TRUE(m_seeds.Text(h.hive, h.view, std::wstring(kExtensions) + L"\\" + name, h.extensionValue,
                               Replace(h.extensionText, {{L"{clsid}", Clsid(kExtensionWithClass)}})));
    } else {
      ASSERT_TRUE(m_seeds.Key(h.hive, h.view, std::wstring(kKeyOf.at(h.place)) + L"\\" + name));
    }
  }

  void SeedClass(const ClassSeed& c) {
    std::wstring key = std::wstring(kClasses) + L"\\" + Clsid(c.id) + L"\\InprocServer32";
    if (c.type == REG_DWORD) {
      DWORD number = 1;
      ASSERT_TRUE(m_seeds.Value(c.hive, c.view, key, L"", REG_DWORD, &number, sizeof number));
      return;
    }
    std::wstring server = Path(c.server);
    DWORD length = static_cast<DWORD>((server.size() + (c.terminated ? 1 : 0)) * sizeof(wchar_t));
    ASSERT_TRUE(m_seeds.Value(c.hive, c.view, key, L"", c.type, server.c_str(), length));
  }

  // On 32-bit Windows the seeds of both views land in its one view: a registration is found once, in
  // View::kNative, and System32 is the only system folder.
  std::vector<Expected> OnThisWindows(const std::vector<Expected>& rows) const {
    if (m_64bit) return rows;
    std::vector<Expected> out;
    for (Expected e : rows) {
      bool seen = false;
      for (const Expected& have : out) seen |= have.id == e.id;
      if (seen) continue;
      e.view = View::kNative;
      if (std::wstring(e.dll).compare(0, 5, L"{wow}") == 0) {
        m_nativeDlls.push_back(L"{sys}" + std::wstring(e.dll + 5));
        e.dll = m_nativeDlls.back().c_str();
      }
      if (e.file && std::string(e.file) == "wow") e.file = "sys";
      out.push_back(e);
    }
    return out;
  }

  const bool m_64bit = engine_test::On64BitWindows();
  std::map<std::wstring, std::wstring> m_tokens;
  std::map<std::string, std::string> m_files;
  mutable std::deque<std::wstring> m_nativeDlls;  // the texts OnThisWindows points at
  Seeds m_seeds;
};

TEST_F(Scan, ReportsEachRegistrationInItsPlaceViewAndHive) {
  const Hook hooks[] = {
      {1, Place::kBrowserHelper, Hive::kMachine, View::k64, nullptr, nullptr},
      {2, Place::kBrowserHelper, Hive::kMachine, View::k32, nullptr, nullptr},
      {3, Place::kBrowserHelper, Hive::kUser, View::k64, nullptr, nullptr},
      {4, Place::kToolbar, Hive::kMachine, View::k64, nullptr, nullptr},
      {5, Place::kToolbar, Hive::kUser, View::k64, nullptr, nullptr},
      {6, Place::kExtension, Hive::kMachine, View::k32, L"Exec", L"tessaro_scan_win.dll --flag"},
      {8, Place::kExtension, Hive::kUser, View::k64, L"ClsidExtension", L" {clsid} "},
      {9, Place::kUrlSearchHook, Hive::kMachine, View::k64, nullptr, nullptr},
      {10, Place::kShellExecuteHook, Hive::kUser, View::k64, nullptr, nullptr},
      {11, Place::kActiveX, Hive::kMachine, View::k64, nullptr, nullptr},
      {12, Place::kBrowserHelper, Hive::kMachine, View::k64, nullptr, nullptr},
      {13, Place::kUrlSearchHook, Hive::kUser, View::k64, nullptr, nullptr},
      {14, Place::kShellExecuteHook, Hive::kMachine, View::k32, nullptr, nullptr},
      {15, Place::kActiveX, Hive::kUser, View::k64, nullptr, nullptr},
      {16, Place::kToolbar, Hive::kMachine, View::k32, nullptr, nullptr},
      {17, Place::kBrowserHelper, Hive::kMachine, View::k64, nullptr, nullptr},
      {18, Place::kBrowserHelper, Hive::kMachine, View::k32, nullptr, nullptr},
      {19, Place::kBrowserHelper, Hive::kMachine, View::k64, nullptr, nullptr},
  };
  const std::wstring pipe = L"\\\\.\\pipe\\tessaro-scan-" + std::to_wstring(GetCurrentProcessId());
  m_tokens[L"{pipe}"] = pipe;
  const ClassSeed classes[] = {
      {1, Hive::kMachine, View::k64, REG_SZ, L"{tmp}\\plain.dll", true},
      {2, Hive::kMachine, View::k32, REG_EXPAND_SZ, L"%SystemRoot%\\System32\\tessaro_scan_rel.dll", true},
      {3, Hive::kMachine, View::k64, REG_SZ, L"\"{tmp}\\ver.dll\" /RegServer", true},
      {4, Hive::kMachine, View::k64, REG_SZ, L"{tmp}\\plain.dll", true},
      {4, Hive::kUser, View::k64, REG_SZ, L"tessaro_scan_rel.dll", true},  // the user's class wins
      {kExtensionWithClass, Hive::kMachine, View::k64, REG_SZ, L"\\\\.\\NUL", true},
      {9, Hive::kMachine, View::k64, REG_SZ, L"{tmp}\\dir.dll", true},
      {10, Hive::kMachine, View::k32, REG_SZ, L"{pipe}", true},
      // Stored without its terminator. Wine's RegQueryValueExW adds one on read, so here this shows only
      // that such a value reads as its text; the scanner's own handling of a missing NUL is in
      // ReadRegistryText (it cuts at the stored length, not at a terminator).
      {11, Hive::kMachine, View::k64, REG_SZ, L"{tmp}\\plain.dll", false},
      {12, Hive::kMachine, View::k64, REG_SZ, L"tessaro_nowhere.dll", true},
      {13, Hive::kMachine, View::k64, REG_DWORD, nullptr, true},
      {14, Hive::kMachine, View::k32, REG_SZ, L"{tmp}\\nul.dll", true},
      // Written in both views: one key under Wine, two on Windows 7 (which redirects the user's CLSIDs).
      {15, Hive::kUser, View::k64, REG_EXPAND_SZ, L"%SystemRoot%\\System32\\tessaro_scan_rel.dll", true},
      {15, Hive::kUser, View::k32, REG_EXPAND_SZ, L"%SystemRoot%\\System32\\tessaro_scan_rel.dll", true},
      {16, Hive::kMachine, View::k32, REG_SZ, L"  {tmp}\\ver.dll\t", true},
      {17, Hive::kMachine, View::k64, REG_SZ, L"{tmp}\\big.dll", true},
      {18, Hive::kMachine, View::k32, REG_SZ, L".\\tessaro_scan_rel.dll", true},
      // Past the whole-read size, in the 64-bit System32: hashed and its version asked of the system with the
      // redirection off (a 32-bit engine would otherwise read SysWOW64's file of that name).
      {19, Hive::kMachine, View::k64, REG_EXPAND_SZ, L"%SystemRoot%\\System32\\tessaro_scan_big.dll", true},
  };
  const int kMachine = static_cast<int>(Hive::kMachine), kUser = static_cast<int>(Hive::kUser);
  const std::vector<Expected> expected = OnThisWindows({
      {1, Place::kBrowserHelper, Hive::kMachine, View::k64, kMachine, L"{tmp}\\plain.dll", "plain", false},
      {2, Place::kBrowserHelper, Hive::kMachine, View::k32, kMachine, L"{wow}\\tessaro_scan_rel.dll", "wow", false},
      {3, Place::kBrowserHelper, Hive::kUser, View::k64, kMachine, L"{tmp}\\ver.dll", "ver", true},
      {4, Place::kToolbar, Hive::kMachine, View::k64, kUser, L"{sys}\\tessaro_scan_rel.dll", "sys", false},
      {5, Place::kToolbar, Hive::kUser, View::k64, 0, L"", nullptr, false},
      {6, Place::kExtension, Hive::kMachine, View::k32, 0, L"{win}\\tessaro_scan_win.dll", "win", false},
      {8, Place::kExtension, Hive::kUser, View::k64, kMachine, L"\\\\.\\NUL", nullptr, false},
      {9, Place::kUrlSearchHook, Hive::kMachine, View::k64, kMachine, L"{tmp}\\dir.dll", nullptr, false},
      {10, Place::kShellExecuteHook, Hive::kUser, View::k32, kMachine, L"{pipe}", nullptr, false},
      {11, Place::kActiveX, Hive::kMachine, View::k64, kMachine, L"{tmp}\\plain.dll", "plain", false},
      {12, Place::kBrowserHelper, Hive::kMachine, View::k64, kMachine, L"tessaro_nowhere.dll", nullptr, false},
      {13, Place::kUrlSearchHook, Hive::kUser, View::k64, kMachine, L"", nullptr, false},
      {14, Place::kShellExecuteHook, Hive::kMachine, View::k32, kMachine, L"{tmp}\\nul.dll", nullptr, false},
      {15, Place::kActiveX, Hive::kUser, View::k64, kUser, L"{sys}\\tessaro_scan_rel.dll", "sys", false},
      {15, Place::kActiveX, Hive::kUser, View::k32, kUser, L"{wow}\\tessaro_scan_rel.dll", "wow", false},
      {16, Place::kToolbar, Hive::kMachine, View::k32, kMachine, L"{tmp}\\ver.dll", "ver", true},
      {17, Place::kBrowserHelper, Hive::kMachine, View::k64, kMachine, L"{tmp}\\big.dll", "big", true},
      {18, Place::kBrowserHelper, Hive::kMachine, View::k32, kMachine, L"{wow}\\tessaro_scan_rel.dll", "wow", false},
      {19, Place::kBrowserHelper, Hive::kMachine, View::k64, kMachine, L"{sys}\\tessaro_scan_big.dll", "bigsys", true},
  });
  ASSERT_TRUE(m_seeds.File(Path(L"{sys}\\tessaro_scan_big.dll"), m_files["bigsys"]));
  for (const Hook& h : hooks) ASSERT_NO_FATAL_FAILURE(SeedHook(h));
  for (const ClassSeed& c : classes) ASSERT_NO_FATAL_FAILURE(SeedClass(c));

  // A pipe server on the name of registration 10: the scan must never connect to it as a client.
  HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 512, 512, 0,
                                   nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);

  Recorder sink;
  ASSERT_EQ(vplug::ScanPlugins(sink), S_OK);

  ConnectNamedPipe(server, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED)) << "the scanner opened the pipe";
  CloseHandle(server);

  std::multimap<std::wstring, const Finding*> ours;
  for (const Finding& f : sink.findings)
    if (HookName(f).compare(0, 7, L"{7e57c0") == 0) ours.emplace(HookName(f), &f);

  std::set<const Finding*> matched;
  for (const Expected& e : expected) {
    std::wstring name = e.id == kExtensionWithClass ? Clsid(8) : Clsid(e.id);
    SCOPED_TRACE("registration " + std::to_string(e.id) + " view " + std::to_string(static_cast<int>(e.view)));
    const Finding* f = nullptr;
    auto range = ours.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second->view == e.view) f = it->second;
    ASSERT_NE(f, nullptr) << "no finding";
    matched.insert(f);
    EXPECT_EQ(f->place, e.place);
    EXPECT_EQ(f->hook.hive, e.hive);
    EXPECT_EQ(f->hook.view, e.view);
    std::wstring clsid = e.place == Place::kExtension ? (e.id == 8 ? Clsid(kExtensionWithClass) : L"") : Clsid(e.id);
    EXPECT_EQ(Narrow(f->clsidText), Narrow(clsid));
    EXPECT_EQ(f->hasClsid, !clsid.empty());
    if (e.classHive) {
      EXPECT_EQ(static_cast<int>(f->classKey.hive), e.classHive);
      EXPECT_EQ(f->classKey.view, e.view);
      EXPECT_EQ(Narrow(f->classKey.keyPath), Narrow(std::wstring(kClasses) + L"\\" + clsid));
    } else {
      EXPECT_TRUE(f->classKey.keyPath.empty());
    }
    EXPECT_EQ(_wcsicmp(f->dllPath.c_str(), Path(e.dll).c_str()), 0)
        << Narrow(f->dllPath) << " != " << Narrow(Path(e.dll));
    EXPECT_EQ(f->isRegularFile, e.file != nullptr);
    EXPECT_EQ(f->hasMd5, e.file != nullptr);
    if (e.file) {
      const std::string& bytes = m_files[e.file];
      EXPECT_EQ(RezIru::Md5Hex(f->md5), RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size())));
    }
    EXPECT_EQ(Narrow(f->versionCompany), e.version ? "Synthetic Plug-in Maker" : "");
    EXPECT_EQ(Narrow(f->versionDescription), e.version ? "Scanner test fixture" : "");
    EXPECT_EQ(Narrow(f->versionProduct), e.version ? "Fixture Toolbar" : "");
  }
  for (const auto& entry : ours)
    EXPECT_TRUE(matched.count(entry.second)) << "unexpected finding for " << Narrow(entry.first) << " in view "
                                             << static_cast<int>(entry.second->view);
  EXPECT_EQ(sink.eventsAfterStop, 0);
}

// A registration's raw server string is kept as registered, next to the path made of it.
TEST_F(Scan, KeepsTheRegisteredStringBesideThePath) {
  const std::wstring raw = L"\"" + Path(L"{tmp}") + L"\\plain.dll\" /s";
  ASSERT_TRUE(m_seeds.Key(Hive::kMachine, View::k64, std::wstring(kBho) + L"\\" + Clsid(30)));
  ASSERT_TRUE(m_seeds.Text(Hive::kMachine, View::k64, std::wstring(kClasses) + L"\\" + Clsid(30) + L"\\InprocServer32",
                           L"", raw));
  Recorder sink;
  ASSERT_EQ(vplug::ScanPlugins(sink), S_OK);
  const Finding* f = nullptr;
  for (const Finding& each : sink.findings)
    if (HookName(each) == Clsid(30)) f = &each;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Narrow(f->registeredPath), Narrow(raw));
  EXPECT_EQ(_wcsicmp(f->dllPath.c_str(), Path(L"{tmp}\\plain.dll").c_str()), 0);
  // Progress named the key it looked at.
  bool named = false;
  for (const std::wstring& item : sink.scanning)
    named |= item == L"HKEY_LOCAL_MACHINE\\" + std::wstring(kBho) + L"\\" + Clsid(30);
  EXPECT_TRUE(named);
}

TEST_F(Scan, StopsBetweenItemsWhenAsked) {
  for (int id = 40; id < 45; ++id)
    ASSERT_TRUE(m_seeds.Key(Hive::kMachine, View::k64, std::wstring(kBho) + L"\\" + Clsid(id)));
  Recorder all;
  ASSERT_EQ(vplug::ScanPlugins(all), S_OK);
  ASSERT_GE(all.scanning.size(), 5u);

  for (int stopAfter : {0, 1, 3}) {
    Recorder sink(stopAfter);
    EXPECT_EQ(vplug::ScanPlugins(sink), S_FALSE) << stopAfter;
    EXPECT_EQ(sink.scanning.size(), static_cast<size_t>(stopAfter));
    EXPECT_EQ(sink.eventsAfterStop, 0);
  }
}

// Every view decision of the scanner rests on this flag: set in the x86-64 build, IsWow64Process's yes in the
// i686 build on 64-bit Windows, clear on 32-bit Windows.
TEST(ScanBitness, TheWow64FlagIsTheSystems) {
  EXPECT_EQ(RezIru::g_isWow64, engine_test::On64BitWindows());
  if (!engine_test::InWow64Process()) return;
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64 = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(engine_test::Kernel32Export("IsWow64Process")));
  BOOL wow64 = FALSE;
  ASSERT_TRUE(isWow64 && isWow64(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64);
}

}  // namespace
