/*
 * Runs RunRepairSequence against a FakeHost that records each event as a prefixed string ("log:",
 * "row:", "ask:"), with scripted Winsock and boot-record parts passed in through
 * RepairSequenceParts. The fixture has RegistryGuard track every key the sequence touches before
 * anything is written. It then stages a healthy machine and restarts the Tools.log capture, so
 * every test starts from the same state and the keys are put back afterwards. Each test stages one
 * problem, or one real failure, and checks the rows, log lines, Tools.log bytes and registry
 * values that the run leaves behind.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "repair/lsp/kill_dnf_psw_troj_win.h"
#include "repair/repair_sequence_win.h"
#include "repair/tests/fake_host_win.h"
#include "repair/tests/desktop_keys.h"
#include "repair/tests/key_rights_win.h"
#include "repair/tests/registry_guard_win.h"
#include "repair/tests/winsock_catalog_win.h"
#include "support/win/backup_folder_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/tools_log_capture_win.h"

namespace {

using namespace test;  // the desktop keys

// Policy keys under HKEY_CURRENT_USER. The sequence reads DisableRegistryTools and DisableCMD from
// the first key and NoFolderOptions from the second.
const wchar_t kSystem[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const wchar_t kExplorer[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
// HKEY_LOCAL_MACHINE namespace key. SetUp makes sure it exists and has no values.
const wchar_t kBinKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\explorer\\Desktop\\NameSpace\\{645FF040-5081-101B-9F08-00AA002F954E}";
// Used under both roots for tracking; only the HKEY_LOCAL_MACHINE value vornaKillerTools is
// checked.
const wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The eight scan lines of a healthy run, in the order the sequence logs them. Tests index into
// them: the LSP line is index 3, and its result line follows it at index 4.
const std::vector<std::wstring> kCleanScanLines = {
    L"正在扫描: 被禁用的注册表", L"正在扫描: 禁用的任务管理器", L"正在扫描: 禁用的文件夹选项", L"正在扫描: LSP",
    L"正在扫描: MBR病毒",       L"正在扫描: 显示桌面图标",     L"正在扫描: IE图标",           L"正在扫描: 回收站图标"};

// Stands in for the Winsock repair item. Check reports `problem`, Fix counts its calls and returns
// `fixes`, so a test picks both outcomes and can see whether Fix ran at all.
struct ScriptedItem : IModuleKillClientNull {
  bool problem = true, fixes = true;
  int fixCalls = 0;
  BOOL Check() override { return problem; }
  BOOL Fix() override {
    ++fixCalls;
    return fixes;
  }
};

// Run records each argument it gets. It returns `repairs` for a nonzero argument and `infected`
// for zero, so the call list {0, 1} means one check followed by one repair.
struct ScriptedBootRecord : IBootRecordRepair {
  bool infected = true, repairs = true;
  std::vector<int> calls;
  int Run(int repair) override {
    calls.push_back(repair);
    return repair ? repairs : infected;
  }
};

// Runs its action when it goes: undoes what a test row staged, even when the row fails half-way.
class Undo {
public:
  explicit Undo(std::function<void()> action) : m_action(std::move(action)) {}
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  // The action runs unconditionally, so it must not be an empty std::function, which would throw
  // bad_function_call here.
  ~Undo() { m_action(); }

private:
  std::function<void()> m_action;
};

// A file stands where the backup folder belongs, so nothing can be saved there; the folder comes back after.
std::shared_ptr<Undo> BlockBackupFolder() {
  std::wstring folder = RezIru::BackupFolder();
  // BackupFolder's path ends in a backslash; it must go before the name can be renamed or used as
  // a file name.
  folder.pop_back();  // the trailing backslash
  std::wstring away = folder + L".away";
  // `moved` makes the undo move back only a folder that really was moved; if there was no folder,
  // the undo only deletes the blocking file.
  bool moved = MoveFileW(folder.c_str(), away.c_str()) != FALSE;
  test::WriteFileBytes(folder, "blocks the backup folder");
  // Shared so that copyable lambdas can hold it; the folder returns when the last copy goes.
  return std::make_shared<Undo>([=] {
    DeleteFileW(folder.c_str());
    if (moved) MoveFileW(away.c_str(), folder.c_str());
  });
}

// A fresh prefix is not a healthy machine: this fixture makes one, and puts everything back afterwards.
class RepairSequenceTest : public ::testing::Test {
protected:
  // Each key is tracked before any write, so the guard's saved state is the machine's state before
  // the test.
  void SetUp() override {
    for (const wchar_t* k : {kSystem, kExplorer, kHide, kClassic, kNewPanel, kComponents, kAdvanced, kRunOnce})
      m_guard.Track(HKEY_CURRENT_USER, k);
    m_guard.Track(HKEY_CLASSES_ROOT, kNewKey);
    m_guard.Track(HKEY_LOCAL_MACHINE, kBinKey);
    m_guard.Track(HKEY_LOCAL_MACHINE, kRunOnce);

    // Healthy policy state: the values are absent rather than 0.
    for (const wchar_t* v : {L"DisableRegistryTools", L"DisableCMD"}) test::DeleteValue(HKEY_CURRENT_USER, kSystem, v);
    test::DeleteValue(HKEY_CURRENT_USER, kExplorer, L"NoFolderOptions");
    test::SetString(HKEY_CLASSES_ROOT, kNewKey, L"", L"{D969A300-E7FF-11d0-A93B-00A0C90F2719}");
    // All four icon values are 0, the value the IE icon repair writes (see DesktopItemsAskFirst);
    // a missing value is what that step asks about.
    for (const wchar_t* k : {kClassic, kNewPanel})
      for (const wchar_t* v : {kIE, kBin}) test::SetDword(HKEY_CURRENT_USER, k, v, 0);
    // Writing a value and then deleting it creates kBinKey if it was missing and leaves it empty.
    test::SetDword(HKEY_LOCAL_MACHINE, kBinKey, L"seed", 0);
    test::DeleteValue(HKEY_LOCAL_MACHINE, kBinKey, L"seed");
    test::SetDword(HKEY_CURRENT_USER, kComponents, L"GeneralFlags", 0);
    test::SetDword(HKEY_CURRENT_USER, kAdvanced, L"ListviewShadow", 1);
    // No registration is left from an earlier run, so the "none" checks start clean.
    test::DeleteValue(HKEY_LOCAL_MACHINE, kRunOnce, L"vornaKillerTools");

    wchar_t appData[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    std::wstring quickLaunch = std::wstring(appData) + L"\\Microsoft\\Internet Explorer\\Quick Launch";
    SHCreateDirectoryExW(nullptr, quickLaunch.c_str(), nullptr);
    m_scf = quickLaunch + L"\\显示桌面.scf";
    // CREATE_ALWAYS creates or truncates the Show Desktop file, so that step finds it present. The
    // handle is closed at once.
    CloseHandle(CreateFileW(m_scf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    // From here on, Added returns only the Tools.log text that this test caused.
    m_log.Restart();
    m_parts.winsock = &m_winsock;
    m_parts.bootRecord = &m_boot;
    // The scripted parts start healthy; tests switch on the problem they need.
    m_winsock.problem = false;
    m_boot.infected = false;
  }
  // Only the file needs removing here; the registry goes back through m_guard.
  void TearDown() override { DeleteFileW(m_scf.c_str()); }

  std::string ToolsLogAdded() { return m_log.Added(); }

  test::RegistryGuard m_guard;
  test::ToolsLogCapture m_log;
  std::wstring m_scf;
  ScriptedItem m_winsock;
  ScriptedBootRecord m_boot;
  RepairSequenceParts m_parts;
  test::FakeHost m_host;
};

// A healthy run returns 0 and produces nothing but the eight log events: no rows, no questions,
// and no Tools.log text.
TEST_F(RepairSequenceTest, HealthyMachineGivesTheEightScanLinesOnly) {
  EXPECT_EQ(RunRepairSequence(m_host, m_parts), 0);
  std::vector<std::wstring> expected;
  for (const auto& l : kCleanScanLines) expected.push_back(L"log:" + l);
  EXPECT_EQ(m_host.events, expected);
  EXPECT_EQ(ToolsLogAdded(), "") << "scan lines stay out of Tools.log";
}

// Only REG_DWORD data of four bytes equal to 1 counts as disabled. The value 2, the value 0, a
// two-byte DWORD and REG_SZ text are all left as they are. Both policy values get the same data in
// each row.
TEST_F(RepairSequenceTest, PolicyRepairedOnlyForAFourByteDwordOne) {
  const BYTE twoBytes[] = {1, 0};
  struct Row {
    DWORD type;
    std::vector<BYTE> data;
    bool repaired;
  } rows[] = {
      {REG_DWORD, {1, 0, 0, 0}, true}, {REG_DWORD, {2, 0, 0, 0}, false},
      {REG_DWORD, {0, 0, 0, 0}, false}, {REG_DWORD, {twoBytes[0], twoBytes[1]}, false},
      {REG_SZ, {'1', 0, 0, 0}, false},
  };
  for (const Row& r : rows) {
    test::SetRaw(HKEY_CURRENT_USER, kSystem, L"DisableRegistryTools", r.type, r.data.data(),
                 static_cast<DWORD>(r.data.size()));
    test::SetRaw(HKEY_CURRENT_USER, kExplorer, L"NoFolderOptions", r.type, r.data.data(),
                 static_cast<DWORD>(r.data.size()));
    const std::wstring before = test::ValueOf(HKEY_CURRENT_USER, kSystem, L"DisableRegistryTools");
    // A fresh host for each row, so events do not pile up across rows.
    test::FakeHost host;
    RunRepairSequence(host, m_parts);
    if (r.repaired) {
      EXPECT_EQ(host.Only(L"row:"), (std::vector<std::wstring>{L"禁用的注册表|已修复", L"禁用的文件夹选项|已修复"}));
      EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kSystem, L"DisableRegistryTools"), L"dword:0") << "set to 0, kept";
      EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kExplorer, L"NoFolderOptions"), L"dword:0");
      auto logs = host.Only(L"log:");
      // Index 1 is the repair line, logged right after the first scan line.
      EXPECT_EQ(logs[1], L"禁用的注册表");
    } else {
      EXPECT_TRUE(host.Only(L"row:").empty()) << before;
      EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kSystem, L"DisableRegistryTools"), before);
      EXPECT_EQ(host.Only(L"log:"), kCleanScanLines) << before;
    }
  }
  // Deleting the whole key covers the missing-key case; the steps that read it log only their scan
  // lines.
  SHDeleteKeyW(HKEY_CURRENT_USER, kSystem);  // a missing key ends its steps silently
  test::FakeHost host;
  RunRepairSequence(host, m_parts);
  EXPECT_EQ(host.Only(L"log:"), kCleanScanLines);
}

TEST_F(RepairSequenceTest, DesktopItemsAskFirstAndNoLeavesThemAlone) {
  // With the IE value missing from kNewPanel, the IE icon step asks; the answer no must leave the
  // value absent ("none").
  test::DeleteValue(HKEY_CURRENT_USER, kNewPanel, kIE);
  m_host.answer = false;
  RunRepairSequence(m_host, m_parts);
  EXPECT_TRUE(m_host.Only(L"row:").empty());
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kNewPanel, kIE), L"none");
  // The question comes after steps 2 to 9 (their last scan line) and before the next scan line.
  auto& e = m_host.events;
  auto ask = std::find(e.begin(), e.end(), L"ask:vorna免费杀毒|桌面未发现IE图标,是否还原IE图标到桌面？");
  ASSERT_NE(ask, e.end());
  // The question comes right after the IE icon scan line, after the MBR scan line, and before the
  // recycle-bin scan line.
  EXPECT_EQ(*(ask - 1), L"log:正在扫描: IE图标");
  EXPECT_LT(std::find(e.begin(), e.end(), L"log:正在扫描: MBR病毒"), ask);
  EXPECT_EQ(*(ask + 1), L"log:正在扫描: 回收站图标");

  // Answering yes gives one row and one log line, and writes 0.
  test::FakeHost yes;
  yes.answer = true;
  RunRepairSequence(yes, m_parts);
  EXPECT_EQ(yes.Only(L"row:"), std::vector<std::wstring>{L"IE桌面图标|已修复"});
  auto logs = yes.Only(L"log:");
  EXPECT_NE(std::find(logs.begin(), logs.end(), L"IE桌面图标已修复"), logs.end());
  EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kNewPanel, kIE), L"dword:0");
}

TEST_F(RepairSequenceTest, WinsockResultDecidesTheRowTheLineAndTheToolsLogText) {
  struct Row {
    bool fixes;
    const wchar_t* row;
    const wchar_t* line;
    // Counted under code page 936, including the trailing "\r\n".
    size_t chineseBytes;  // of the raw Tools.log line under code page 936
  } rows[] = {
      {true, L"LSP设置|已修复", L"发现 LSP异常,已修复", 21},
      {false, L"LSP设置|修复失败", L"发现 LSP异常,修复失败", 23},
  };
  for (const Row& r : rows) {
    // Both set again for each row; m_log.Restart confines Added to this row's run.
    m_winsock.problem = true;
    m_winsock.fixes = r.fixes;
    m_log.Restart();
    test::FakeHost host;
    RunRepairSequence(host, m_parts);
    EXPECT_EQ(host.Only(L"row:"), std::vector<std::wstring>{r.row});
    auto logs = host.Only(L"log:");
    ASSERT_GE(logs.size(), 5u);
    EXPECT_EQ(logs[3], L"正在扫描: LSP");
    EXPECT_EQ(logs[4], r.line);
    // The log line's stamped copy, then the raw line: both in the Tools.log text.
    std::string added = ToolsLogAdded();
    ASSERT_EQ(GetACP(), 936u) << "the xp-chs prefix runs with the simplified-Chinese code page";
    // Worked for the first row: stamped = 20 + 21 - 2 + 3 = 42, so the added text must be 42 + 21
    // = 63 bytes, with the raw line starting at offset 42.
    size_t stamped = 20 + r.chineseBytes - 2 + 3;
    ASSERT_EQ(added.size(), stamped + r.chineseBytes) << added;
    EXPECT_EQ(added.substr(stamped, 4), "\xB7\xA2\xCF\xD6");  // 发现
    EXPECT_EQ(added.substr(added.size() - 2), "\r\n");
  }
}

TEST_F(RepairSequenceTest, RepairedBootRecordRegistersTheSecondProcessOnce) {
  m_boot.infected = true;
  RunRepairSequence(m_host, m_parts);
  // One check (0), then one repair (1).
  EXPECT_EQ(m_boot.calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(m_host.Only(L"row:"), std::vector<std::wstring>{L"MBR|已修复"});
  EXPECT_TRUE(RestartRequested());
  std::string added = ToolsLogAdded();
  size_t found = added.find("found mbr virus \r\n");
  ASSERT_NE(found, std::string::npos);
  ASSERT_EQ(GetACP(), 936u) << "the xp-chs prefix runs with the simplified-Chinese code page";
  // Raw line, the log line's stamped copy, then the log text again without a line end (19 bytes).
  EXPECT_EQ(added.size() - found, 18u + (20 + 19 + 3) + 19u) << added;
  wchar_t self[MAX_PATH];
  // The registration names the running module, quoted, followed by second_proc.
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(test::ValueOf(HKEY_LOCAL_MACHINE, kRunOnce, L"vornaKillerTools"),
            L"sz:\"" + std::wstring(self) + L"\" second_proc");

  // A later pass without the virus does not write it again.
  test::DeleteValue(HKEY_LOCAL_MACHINE, kRunOnce, L"vornaKillerTools");
  // The value is deleted first, so "none" proves that the clean run did not write it.
  m_boot.infected = false;
  test::FakeHost later;
  RunRepairSequence(later, m_parts);
  EXPECT_EQ(test::ValueOf(HKEY_LOCAL_MACHINE, kRunOnce, L"vornaKillerTools"), L"none");
}

// A failed repair gives the failure row and log line, no restart request, and no registration.
TEST_F(RepairSequenceTest, FailedBootRecordRepairIsReportedAndNotRegistered) {
  m_boot.infected = true;
  m_boot.repairs = false;
  RunRepairSequence(m_host, m_parts);
  EXPECT_EQ(m_host.Only(L"row:"), std::vector<std::wstring>{L"MBR|修复失败"});
  auto logs = m_host.Only(L"log:");
  EXPECT_NE(std::find(logs.begin(), logs.end(), L"发现 MBR病毒,修复失败"), logs.end());
  EXPECT_FALSE(RestartRequested());
  EXPECT_EQ(test::ValueOf(HKEY_LOCAL_MACHINE, kRunOnce, L"vornaKillerTools"), L"none");
}

// Each row makes one repair fail for real where the system allows it; the row and the log line say "修复失败",
// and what the repair would have changed or removed is still there.
TEST_F(RepairSequenceTest, FailedRepairsSayFailedAndLoseNothing) {
  struct Row {
    const char* what;
    const wchar_t* row;
    const wchar_t* line;
    // Stages the failure; returns the check that nothing was lost (which also undoes the staging).
    std::function<std::function<void()>(RepairSequenceParts&)> arrange;
  };
  // The Quick Launch folder that SetUp created, taken from the Show Desktop file's path.
  const std::wstring quickLaunch = m_scf.substr(0, m_scf.find_last_of(L'\\'));
  const Row rows[] = {
      {"a policy value that cannot be written back", L"禁用的注册表|修复失败", L"禁用的注册表修复失败",
       [](RepairSequenceParts& parts) -> std::function<void()> {
         test::SetDword(HKEY_CURRENT_USER, kSystem, L"DisableRegistryTools", 1);
         // The injected writer fails every write, while the value stays 1. The check then deletes
         // the value so later rows start healthy.
         parts.writePolicyValue = [](HKEY, const wchar_t*, DWORD) -> LONG { return ERROR_KEY_DELETED; };
         return [] {
           EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kSystem, L"DisableRegistryTools"), L"dword:1");
           test::DeleteValue(HKEY_CURRENT_USER, kSystem, L"DisableRegistryTools");
         };
       }},
      {"a desktop item whose fix cannot write (a file where the Quick Launch folder belongs)",
       L"显示桌面图标不见了|修复失败", L"显示桌面图标不见了问题修复失败",
       [&](RepairSequenceParts&) -> std::function<void()> {
         // Moving the folder away takes the Show Desktop file with it, so the step finds it
         // missing. The file put in the folder's place makes creating the folder's file fail.
         std::wstring away = quickLaunch + L".away";  // with the healthy machine's file in it
         EXPECT_TRUE(MoveFileW(quickLaunch.c_str(), away.c_str()));
         test::WriteFileBytes(quickLaunch, "stands in the way");
         auto undo = std::make_shared<Undo>([=] {
           DeleteFileW(quickLaunch.c_str());
           MoveFileW(away.c_str(), quickLaunch.c_str());
         });
         // The undo rides in the check, so the folder returns when the check is destroyed at the
         // end of its row.
         return [quickLaunch, undo] { EXPECT_EQ(test::ReadFileBytes(quickLaunch), "stands in the way"); };
       }},
      {"a locked key whose old rights cannot be saved", L"IE桌面图标|修复失败", L"IE桌面图标修复失败",
       [](RepairSequenceParts&) -> std::function<void()> {
         test::SetDword(HKEY_CURRENT_USER, kClassic, kIE, 1);
         // The SDDL "D:P" is a protected DACL with no entries, so it grants no access. With the
         // backup folder blocked, the old rights cannot be saved.
         test::SetDacl(HKEY_CURRENT_USER, kClassic, L"D:P");
         const std::wstring locked = test::Sddl(HKEY_CURRENT_USER, kClassic);
         auto blocked = BlockBackupFolder();
         return [locked, blocked] {
           EXPECT_EQ(test::Sddl(HKEY_CURRENT_USER, kClassic), locked) << "the rights must not change unsaved";
           // Access is opened up again before the value can be read and reset to 0.
           test::SetDacl(HKEY_CURRENT_USER, kClassic, L"D:(A;OICI;KA;;;WD)");
           EXPECT_EQ(test::ValueOf(HKEY_CURRENT_USER, kClassic, kIE), L"dword:1");
           test::SetDword(HKEY_CURRENT_USER, kClassic, kIE, 0);
         };
       }},
      {"a trojan provider's DLL that cannot be copied to the backup folder", L"LSP设置|修复失败",
       L"发现 LSP异常,修复失败",
       [](RepairSequenceParts& parts) -> std::function<void()> {
         auto catalogs = std::make_shared<test::TestCatalogs>();
         auto scratch = std::make_shared<test::ScratchFolder>(L"tessaro_lsp_failure_");
         const std::wstring dll = scratch->Path(L"layer.dll");
         test::WriteFileBytes(dll, "the provider's DLL");
         // Item takes a narrow path; each wide character is cut to one byte here.
         const std::wstring narrow(dll);
         test::SeedItem(test::EntriesPath(lsp::CatalogKind::kOwn), L"000000000001",
                        test::Item(std::string(narrow.begin(), narrow.end()),
                                   L"{5A1F0C3E-1111-4A2B-9C3D-00AA00BB00CC}", L"abclsp layer"));
         auto remover = std::make_shared<test::FakeRemover>();
         auto item = std::make_shared<lsp::CKillDnfPswTroj>(&AppendToolsLogWide, remover.get());
         // The real LSP item, with a fake remover. parts.winsock holds a raw pointer, so the check
         // lambda keeps `item` alive through the run.
         parts.winsock = item.get();
         // Open without read sharing: copying fails, deleting would not.
         HANDLE held = CreateFileW(dll.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
         EXPECT_NE(held, INVALID_HANDLE_VALUE);
         // Capturing the shared pointers keeps the catalogs, the scratch folder, the remover and
         // the item alive until the row ends.
         return [catalogs, scratch, dll, remover, item, held] {
           CloseHandle(held);
           EXPECT_FALSE(remover->calls.empty()) << "the provider itself is removed";
           EXPECT_EQ(test::ReadFileBytes(dll), "the provider's DLL");
         };
       }},
  };
  OSVERSIONINFOW v = {sizeof v};
  GetVersionExW(&v);
  // `sizeof v` fills dwOSVersionInfoSize, which GetVersionExW requires.
  ASSERT_EQ(v.dwMajorVersion, 5u) << "the XP prefix, where the Show Desktop file is restored";
  for (const Row& r : rows) {
    // A per-row copy, so the injected writer or LSP item does not leak into later rows.
    RepairSequenceParts parts = m_parts;
    std::function<void()> nothingLost = r.arrange(parts);
    test::FakeHost host;
    // Yes, so the desktop item steps try their repair.
    host.answer = true;
    RunRepairSequence(host, parts);
    EXPECT_EQ(host.Only(L"row:"), std::vector<std::wstring>{r.row}) << r.what;
    auto logs = host.Only(L"log:");
    EXPECT_NE(std::find(logs.begin(), logs.end(), r.line), logs.end()) << r.what;
    nothingLost();
  }
}

TEST_F(RepairSequenceTest, StopEndsTheSequenceBetweenSteps) {
  // The host stops after two log events. The LSP step, fourth in order, must not reach Fix even
  // though a problem is set.
  m_host.stopAfterLogs = 2;
  m_winsock.problem = true;
  RunRepairSequence(m_host, m_parts);
  EXPECT_EQ(m_host.Only(L"log:"), (std::vector<std::wstring>{kCleanScanLines[0], kCleanScanLines[1]}));
  EXPECT_EQ(m_winsock.fixCalls, 0);
}

TEST_F(RepairSequenceTest, HealthyKeysKeepTheirRights) {
  // Compares raw DACL bytes: "none" when the key cannot be opened, "err" when the query fails.
  auto sddlOf = [](const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, READ_CONTROL, &key) != ERROR_SUCCESS) return std::string("none");
    BYTE sd[4096];
    DWORD size = sizeof sd;
    LONG r = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd, &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(sd), size) : std::string("err");
  };
  // Explicit 0 values make the keys exist without a disabled policy, so the run has nothing to
  // repair and must leave their rights alone.
  test::SetDword(HKEY_CURRENT_USER, kSystem, L"DisableCMD", 0);
  test::SetDword(HKEY_CURRENT_USER, kExplorer, L"NoFolderOptions", 0);
  std::vector<std::string> before = {sddlOf(kSystem), sddlOf(kExplorer), sddlOf(kHide)};
  RunRepairSequence(m_host, m_parts);
  EXPECT_EQ((std::vector<std::string>{sddlOf(kSystem), sddlOf(kExplorer), sddlOf(kHide)}), before);
}

}  // namespace
