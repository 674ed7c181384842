// The Winsock catalog read from a seeded registry catalog, and the repair item over it. Wine has no catalog of
// its own and its WSCDeinstallProvider changes nothing, so removals go through a fake that removes the seeded
// entries as Windows would. DLL paths are scratch files only: what the item deletes, Wine really deletes.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "repair/lsp/kill_dnf_psw_troj_win.h"
#include "repair/lsp/lsp_catalog_win.h"
#include "repair/lsp/packed_catalog_item.h"
#include "repair/tests/registry_guard_win.h"
#include "repair/tests/winsock_catalog_win.h"
#include "support/win/backup_folder_win.h"
#include "tests/win/file_bytes_win.h"

namespace {

using lsp::CatalogKind;
using lsp::CKillDnfPswTroj;
using lsp::CLspCatalog;
using lsp::LspCatalogEntry;
using test::FakeRemover;
using test::Item;

// Provider ids the tests seed. The first two are paired with system DLLs in entries that must stay
// unlisted, and such an id with a DLL elsewhere is still listed. kOtherId is seeded as an unknown
// id. kTrojanId and kChainId go with the entries that the repair removes, or that the fake remover
// refuses.
const wchar_t kBaseId[] = L"{E70F1AA0-AB8B-11CF-8CA3-00805F48A192}";
const wchar_t kBaseId2[] = L"{9D60A9E0-337A-11D0-BD88-0000C082E69A}";
const wchar_t kTrojanId[] = L"{5A1F0C3E-1111-4A2B-9C3D-00AA00BB00CC}";
const wchar_t kOtherId[] = L"{6B2E1D4F-2222-4B3C-8D4E-00DD00EE00FF}";
const wchar_t kChainId[] = L"{5A1F0C3E-1111-4A2B-9C3D-00AA00BB00DD}";

// Keeps only the low byte of each wide character, so it is meant for ASCII paths and names; any
// other character loses its high byte.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// True for files and folders alike; any failure of GetFileAttributesW counts as absent.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What "system32" in this build's own catalog means, probed from the environment: the WOW64 system folder where
// the i686 build runs on 64-bit Windows, else the system folder.
std::wstring OwnCatalogSystemFolder() {
  wchar_t path[MAX_PATH] = {};
#ifndef _WIN64
  using Fn = UINT(WINAPI*)(LPWSTR, UINT);
  // Looked up by name, so the build still loads where kernel32 does not export the function. The
  // cast through void* turns the FARPROC into the right function type.
  auto wow64 = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemWow64DirectoryW")));
  // On 32-bit Windows the call returns zero, and the system folder below is used instead.
  if (wow64 && wow64(path, MAX_PATH)) return path;
#endif
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

// The shared Windows folder, which is the second place a bare library name is looked up.
std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(path, MAX_PATH);
  return path;
}

// Folder of the test executable, without a trailing backslash. A bare name must never resolve
// here.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path);
  return p.substr(0, p.find_last_of(L'\\'));
}

// Uppercases in place; used to name a DLL in another case, which the comparison must still match.
std::wstring Upper(std::wstring s) {
  CharUpperBuffW(&s[0], static_cast<DWORD>(s.size()));
  return s;
}

// Collects what CKillDnfPswTroj logs through AppendToLog. SetUp clears it, so each test sees only
// its own lines.
std::string g_toolsLog;
// The scratch paths are ASCII, so the recorder's narrowing is what the code page conversion would give.
bool AppendToLog(const wchar_t* text, size_t count) {
  // The text is count characters long and not read past that. Returning true reports the line as
  // written.
  g_toolsLog += Narrow(std::wstring(text, count));
  return true;
}

class LspCatalogTest : public ::testing::Test {
protected:
  // The result of CreateDirectoryW is not checked, so a folder left by an earlier run is simply
  // reused.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_scratch = std::wstring(temp) + L"tessaro_lsp_test\\";
    CreateDirectoryW(m_scratch.c_str(), nullptr);
    GetCurrentDirectoryW(MAX_PATH, m_oldDirectory);
    g_toolsLog.clear();
  }

  // The old current folder comes back first, because Windows will not remove a folder that is some
  // process's current directory. The files are deleted next, because RemoveDirectoryW removes only
  // empty folders. m_files holds full paths, so files placed in the system, Windows or program
  // folder are deleted too.
  void TearDown() override {
    SetCurrentDirectoryW(m_oldDirectory);
    for (const std::wstring& f : m_files) DeleteFileW(f.c_str());
    RemoveDirectoryW(m_scratch.c_str());
    RemoveBackups();
  }

  // A scratch DLL whose content names it.
  std::wstring ScratchDll(const std::wstring& name) { return ScratchFile(m_scratch + name); }
  // The content names the file ("scratch other_own.dll"), so a backup copy can be matched to its
  // source by its bytes. The path is narrowed for ofstream, so it must be ASCII.
  std::wstring ScratchFile(const std::wstring& path) {
    size_t slash = path.find_last_of(L'\\');
    std::ofstream(Narrow(path), std::ios::binary) << "scratch " << Narrow(path.substr(slash + 1));
    m_files.push_back(path);
    return path;
  }
  // Deletes every backup whose name starts with LSP_, including copies left by earlier runs.
  static void RemoveBackups() {
    for (const std::wstring& f : BackupFiles(L"LSP_")) DeleteFileW((RezIru::BackupFolder() + f).c_str());
  }

  // Writes the item as a registry value under the entries key of that catalog. type lets a test
  // store it as something other than binary.
  void Seed(CatalogKind kind, const std::wstring& entry, const std::vector<uint8_t>& item, DWORD type = REG_BINARY) {
    test::SeedItem(test::EntriesPath(kind), entry, item, type);
  }

  // Subkey names, in the order Entries returns them.
  static std::vector<std::wstring> Listed(CLspCatalog& catalog) {
    std::vector<std::wstring> names;
    for (const LspCatalogEntry& e : catalog.Entries()) names.push_back(e.subKeyName);
    return names;
  }

  // Names of the files in the backup folder that begin with prefix.
  static std::vector<std::wstring> BackupFiles(const std::wstring& prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((RezIru::BackupFolder() + prefix + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    // The do-while makes sure the match that FindFirstFileW returned is counted.
    do names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

  test::TestCatalogs m_catalogs;
  std::wstring m_scratch;
  std::vector<std::wstring> m_files;
  wchar_t m_oldDirectory[MAX_PATH] = {};
};

TEST_F(LspCatalogTest, BaseProvidersAreNotListed) {
  // Runs over every repaired catalog. The mixed case of WS2_64.DLL shows that the folder
  // comparison ignores case.
  for (CatalogKind kind : lsp::RepairedCatalogs()) {
    Seed(kind, L"000000000001", Item("%SystemRoot%\\system32\\mswsock.dll", kBaseId, L"MSAFD Tcpip [TCP/IP]"));
    // A relative name resolves through the search path to the system folder.
    Seed(kind, L"000000000002", Item("mswsock.dll", kBaseId2, L"RSVP TCP Service Provider"));
    Seed(kind, L"000000000003", Item("%SYSTEMROOT%\\SYSTEM32\\WS2_64.DLL", kBaseId, L"MSAFD Tcpip [UDP/IP]"));
    CLspCatalog catalog(kind);
    EXPECT_TRUE(catalog.Load());
    // gtest evaluates the streamed message only when the check fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(Listed(catalog).empty()) << Narrow(Listed(catalog).front());
  }
  // With only base providers seeded, Check finds nothing and logs nothing.
  EXPECT_FALSE(CKillDnfPswTroj(&AppendToLog).Check());
  EXPECT_EQ(g_toolsLog, "");
}

TEST_F(LspCatalogTest, ListsEveryOtherProviderAndSkipsItemsItCannotRead) {
  std::wstring outside = ScratchDll(L"mswsock.dll");
  ScratchDll(L"tessaro_relative_lsp.dll");
  // The current folder holds tessaro_relative_lsp.dll, so a lookup that tried it would find that
  // file.
  SetCurrentDirectoryW(m_scratch.c_str());
  Seed(CatalogKind::kOwn, L"000000000001", Item(Narrow(outside), kBaseId, L"Known id, DLL elsewhere"));
  Seed(CatalogKind::kOwn, L"000000000002", Item("%SystemRoot%\\system32\\mswsock.dll", kOtherId, L"Unknown id"));
  Seed(CatalogKind::kOwn, L"000000000003", Item("tessaro_relative_lsp.dll", kOtherId, L"Relative name"));
  // A 300-character path comes back as "C:\" plus 257 characters, 260 in all. The protocol name
  // after it still reads intact, so the path field has a fixed size.
  Seed(CatalogKind::kOwn, L"000000000004", Item("C:\\" + std::string(300, 'x'), kOtherId, L"Path fills its field"));
  // Entries 5 (built with a length of 887) and 6 (stored as REG_SZ) are left out of the listing
  // rather than failing Load.
  Seed(CatalogKind::kOwn, L"000000000005", Item("C:\\short.dll", kOtherId, L"Truncated", 887));
  Seed(CatalogKind::kOwn, L"000000000006", Item("C:\\string.dll", kOtherId, L"Not binary"), REG_SZ);

  CLspCatalog catalog(CatalogKind::kOwn);
  ASSERT_TRUE(catalog.Load());
  ASSERT_EQ(Listed(catalog),
            (std::vector<std::wstring>{L"000000000001", L"000000000002", L"000000000003", L"000000000004"}));
  const std::vector<LspCatalogEntry>& e = catalog.Entries();
  EXPECT_EQ(e[0].dllPath, outside);
  EXPECT_EQ(e[1].providerIdText, kOtherId);
  // A bare name is never looked up in the current folder, which holds a file of that name.
  EXPECT_EQ(e[2].dllPath, OwnCatalogSystemFolder() + L"\\tessaro_relative_lsp.dll");
  // The path was cut to 260 characters.
  EXPECT_EQ(e[3].dllPath, L"C:\\" + std::wstring(257, L'x'));
  EXPECT_EQ(e[3].protocolName, L"Path fills its field");
}

TEST_F(LspCatalogTest, CheckMatchesAbclspInTheProtocolNameOnly) {
  std::wstring named = ScratchDll(L"layer.dll");
  std::wstring dllOnly = ScratchDll(L"abclsp.dll");
  // A DLL named abclsp.dll with a plain protocol name is not flagged. The uppercase ABCLSP in
  // entry 2 shows that the match ignores case.
  Seed(CatalogKind::kOwn, L"000000000001", Item(Narrow(dllOnly), kOtherId, L"Plain layer"));
  Seed(CatalogKind::kOwn, L"000000000002", Item(Narrow(named), kTrojanId, L"Game ABCLSP Layer [TCP]"));
  EXPECT_TRUE(CKillDnfPswTroj(&AppendToLog).Check());
  // The log gets the matched entry's DLL path followed by CRLF.
  EXPECT_EQ(g_toolsLog, Narrow(named) + "\r\n");
}

TEST_F(LspCatalogTest, FixRemovesTheNamedAndTheFirstOtherProviderAfterBackingUpEach) {
  FakeRemover remover;
  std::vector<std::pair<CatalogKind, std::wstring>> expectedCalls;
  std::vector<std::wstring> dlls;
  for (CatalogKind kind : lsp::RepairedCatalogs()) {
    std::wstring suffix = kind == CatalogKind::kOwn ? L"own" : L"wow";
    std::wstring trojan = ScratchDll(L"trojan_" + suffix + L".dll");
    std::wstring other = ScratchDll(L"other_" + suffix + L".dll");
    Seed(kind, L"000000000001", Item("%SystemRoot%\\system32\\mswsock.dll", kBaseId, L"MSAFD Tcpip [TCP/IP]"));
    Seed(kind, L"000000000002", Item(Narrow(other), kOtherId, L"Other layer"));
    Seed(kind, L"000000000003", Item(Narrow(trojan), kTrojanId, L"abclsp over tcp"));
    // For each catalog, the named provider is removed first and then the first other one. The base
    // entry 1 is untouched.
    expectedCalls.emplace_back(kind, kTrojanId);
    expectedCalls.emplace_back(kind, kOtherId);
    dlls.push_back(trojan);
    dlls.push_back(other);
  }

  EXPECT_TRUE(CKillDnfPswTroj(&AppendToLog, &remover).Fix());
  EXPECT_EQ(remover.calls, expectedCalls);
  for (const std::wstring& dll : dlls) EXPECT_FALSE(Exists(dll)) << Narrow(dll);
  for (CatalogKind kind : lsp::RepairedCatalogs()) {
    std::wstring stem = std::wstring(L"LSP_") + lsp::EntriesKeyName(kind) + L"_";
    std::wstring suffix = kind == CatalogKind::kOwn ? L"own" : L"wow";
    for (const wchar_t* entry : {L"000000000002", L"000000000003"})
      EXPECT_EQ(BackupFiles(stem + entry + L"_PackedCatalogItem-").size(), 1u) << Narrow(entry);
    // substr(13) drops the twelve-digit entry name and its underscore: "000000000002_other_own"
    // gives "other_own", and the copy must read "scratch other_own.dll".
    for (std::wstring name : {L"000000000002_other_" + suffix, L"000000000003_trojan_" + suffix}) {
      std::vector<std::wstring> copies = BackupFiles(stem + name + L"-");
      ASSERT_EQ(copies.size(), 1u) << Narrow(name);
      EXPECT_EQ(test::ReadFileBytes(RezIru::BackupFolder() + copies[0]), "scratch " + Narrow(name.substr(13)) + ".dll");
    }
    // The base provider's key survives the fix.
    EXPECT_TRUE(test::KeyExists(HKEY_LOCAL_MACHINE, test::EntriesPath(kind) + L"\\000000000001"));
  }
}

TEST_F(LspCatalogTest, ProviderThatWindowsRefusesKeepsItsDllAndFixFails) {
  FakeRemover remover;
  remover.refused.insert(kTrojanId);
  std::wstring trojan = ScratchDll(L"trojan.dll");
  std::wstring other = ScratchDll(L"other.dll");
  Seed(CatalogKind::kOwn, L"000000000001", Item(Narrow(trojan), kTrojanId, L"ABCLSP"));
  Seed(CatalogKind::kOwn, L"000000000002", Item(Narrow(other), kOtherId, L"Other layer"));

  EXPECT_FALSE(CKillDnfPswTroj(&AppendToLog, &remover).Fix());
  // The refused provider is still the first present one, so it is tried again and the other stays.
  EXPECT_EQ(remover.calls, (std::vector<std::pair<CatalogKind, std::wstring>>{{CatalogKind::kOwn, kTrojanId},
                                                                             {CatalogKind::kOwn, kTrojanId}}));
  // The refused entry still stands, so its DLL is not deleted, and Fix then reports failure.
  EXPECT_TRUE(Exists(trojan));
  EXPECT_TRUE(Exists(other));
  // No copy of the trojan DLL was written, since the DLL itself is never removed.
  EXPECT_TRUE(BackupFiles(L"LSP_" + std::wstring(lsp::EntriesKeyName(CatalogKind::kOwn)) + L"_000000000001_trojan")
                  .empty());
}

TEST_F(LspCatalogTest, BareLibraryNameIsLookedUpInTheSystemFolderThenTheWindowsFolderOnly) {
  // Every folder ends with a backslash, so folder plus name gives a full path.
  const std::wstring system = OwnCatalogSystemFolder() + L"\\", windows = WindowsFolder() + L"\\";
  const std::wstring program = ProgramFolder() + L"\\";
  SetCurrentDirectoryW(m_scratch.c_str());
  struct Row {
    const wchar_t* name;
    const wchar_t* id;
    std::vector<std::wstring> placedIn;
    std::wstring resolvedIn;
    std::vector<std::wstring> leftIn;  // copies that the repair must not delete
  } rows[] = {
      // Regression: the search path found such a name beside the program or in the current folder, and the
      // repair deleted that unrelated file.
      {L"tessaro_lsp_cwd.dll", L"{5A1F0C3E-1111-4A2B-9C3D-00AA00BB0001}", {m_scratch, program}, system,
       {m_scratch, program}},
      {L"tessaro_lsp_win.dll", L"{5A1F0C3E-1111-4A2B-9C3D-00AA00BB0002}", {windows}, windows, {}},
      {L"tessaro_lsp_both.dll", L"{5A1F0C3E-1111-4A2B-9C3D-00AA00BB0003}", {system, windows}, system, {windows}},
  };
  int entry = 0;
  for (const Row& r : rows) {
    // These files land in real system, Windows and program folders. m_files records them for
    // TearDown.
    for (const std::wstring& folder : r.placedIn) ScratchFile(folder + r.name);
    // Names come out twelve digits long only while entry stays below 10.
    Seed(CatalogKind::kOwn, L"00000000000" + std::to_wstring(++entry),
         Item(Narrow(r.name), r.id, L"abclsp " + std::wstring(r.name)));
  }
  CLspCatalog catalog(CatalogKind::kOwn);
  ASSERT_TRUE(catalog.Load());
  ASSERT_EQ(catalog.Entries().size(), 3u);
  // The first row resolves to the system folder, where no such file exists at all.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(catalog.Entries()[i].dllPath, rows[i].resolvedIn + rows[i].name);

  FakeRemover remover;
  EXPECT_TRUE(CKillDnfPswTroj(&AppendToLog, &remover).Fix());
  for (const Row& r : rows)
    for (const std::wstring& folder : r.placedIn) {
      // A copy is expected to be gone exactly when its folder is not in leftIn.
      bool left = std::find(r.leftIn.begin(), r.leftIn.end(), folder) != r.leftIn.end();
      EXPECT_EQ(Exists(folder + r.name), left) << Narrow(folder + r.name);
    }
}

TEST_F(LspCatalogTest, DllThatAnotherEntryStillNamesIsKeptWithItsCopy) {
  // Each row adds one more reference to the layer DLL. kept says whether the file survives, and
  // fixed is the expected result of Fix.
  struct Row {
    const char* why;
    void (*seed)(const std::wstring& dll, FakeRemover& remover);
    bool kept;
    bool fixed;
  } rows[] = {
      {"nothing else names it", [](const std::wstring&, FakeRemover&) {}, false, true},
      {"a name-space provider, 32-bit entries, names it in other case",
       [](const std::wstring& dll, FakeRemover&) {
         test::SetString(HKEY_LOCAL_MACHINE, test::NameSpaceEntriesPath(false) + L"\\000000000001", L"LibraryPath",
                         Upper(dll), REG_EXPAND_SZ);
       },
       true, true},
      {"a name-space provider, 64-bit entries",
       [](const std::wstring& dll, FakeRemover&) {
         test::SetString(HKEY_LOCAL_MACHINE, test::NameSpaceEntriesPath(true) + L"\\000000000001", L"LibraryPath",
                         dll);
       },
       true, true},
      {"a provider of the protocol catalog of the other bitness",
       [](const std::wstring& dll, FakeRemover&) {
         test::SeedItem(test::OtherEntriesPath(), L"000000000001", Item(Narrow(dll), kOtherId, L"Other layer"));
       },
       true, true},
      {"a name-space entry without a library path (unreadable: kept when in doubt)",
       [](const std::wstring&, FakeRemover&) {
         test::SetDword(HKEY_LOCAL_MACHINE, test::NameSpaceEntriesPath(false) + L"\\000000000001", L"Enabled", 1);
       },
       true, true},
      {"a chain entry of the same DLL that Windows refuses to remove",
       [](const std::wstring& dll, FakeRemover& remover) {
         test::SeedItem(test::EntriesPath(CatalogKind::kOwn), L"000000000002",
                        Item(Narrow(dll), kChainId, L"abclsp chain"));
         remover.refused.insert(kChainId);
       },
       true, false},
  };
  // Prefix of the backup copy of entry 1's DLL, layer.dll.
  const std::wstring copyStem = L"LSP_" + std::wstring(lsp::EntriesKeyName(CatalogKind::kOwn)) + L"_000000000001_layer-";
  for (const Row& r : rows) {
    // Clearing the catalogs and backups for each row keeps one row's entries and copies from
    // affecting the next.
    m_catalogs.Clear();
    RemoveBackups();
    std::wstring dll = ScratchDll(L"layer.dll");
    Seed(CatalogKind::kOwn, L"000000000001", Item(Narrow(dll), kTrojanId, L"ABCLSP layer"));
    FakeRemover remover;
    r.seed(dll, remover);
    // Comparing with FALSE turns Fix's result into a bool for comparison with r.fixed.
    EXPECT_EQ(CKillDnfPswTroj(&AppendToLog, &remover).Fix() != FALSE, r.fixed) << r.why;
    EXPECT_EQ(Exists(dll), r.kept) << r.why;
    EXPECT_EQ(BackupFiles(copyStem).size(), 1u) << r.why << ": the copy stays either way";
  }
}

TEST_F(LspCatalogTest, UnreadableCatalogHasNothingToFix) {
  // Without this value the catalog cannot be read, so Load fails, Check and Fix both return false,
  // and the remover is never called.
  test::DeleteValue(HKEY_LOCAL_MACHINE, test::kWinsockParameters, L"Current_Protocol_Catalog");
  FakeRemover remover;
  CLspCatalog catalog(CatalogKind::kOwn, &remover);
  EXPECT_FALSE(catalog.Load());
  CKillDnfPswTroj item(&AppendToLog, &remover);
  EXPECT_FALSE(item.Check());
  EXPECT_FALSE(item.Fix());
  EXPECT_TRUE(remover.calls.empty());
}

}  // namespace
