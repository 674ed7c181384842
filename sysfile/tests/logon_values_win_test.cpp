// The logon values on the prefix's own Winlogon key (64-bit view), seeded healthy first: which values pass, that
// only a failing value is written and only after its old name, type and bytes are kept, and that a save that
// fails or a key locked against writing changes nothing.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sysfile/input_logon_win.h"
#include "sysfile/tests/ime_fixture_win.h"
#include "tests/win/unix_link_win.h"

namespace {

using Values = std::map<std::wstring, std::wstring>;

// Kept copies mirror the registry path below the backup root, so each Winlogon value's copy is
// "<root>\HKEY_LOCAL_MACHINE\...\Winlogon\<value>.reg".
const std::wstring kWinlogonBackups = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";

// Writes through the 64-bit view, the same view that Winlogon() reads back. An ASSERT failure here
// returns from this helper only, and the test goes on.
void SetRaw(const wchar_t* name, DWORD type, const void* bytes, DWORD length) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, test::kWinlogon, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), length), ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetText(const wchar_t* name, const std::wstring& text) {
  // The length counts the terminating null, e.g. "evil.exe" is 8 characters and 18 bytes, so a
  // kept REG_SZ copy ends in "00,00".
  SetRaw(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void Delete(const wchar_t* name) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, test::kWinlogon, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  // The result is ignored, so deleting a value that is already missing is harmless.
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// The kept copy as text (UTF-16 after its byte-order mark).
std::wstring KeptText(const std::wstring& path) {
  const std::string bytes = test::ReadFileBytes(path);
  // A file without the UTF-16 byte-order mark gives a marker text, so the later find() fails with
  // a readable value.
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return L"<not a UTF-16 script>";
  std::wstring text;
  // Bytes are paired little-endian, low byte first; an odd trailing byte is dropped by the i + 1
  // bound.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return text;
}

class LogonTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(machine_.Prepare());
    seams_.backup.dataFolder = machine_.DataFolder();
    system_ = machine_.Facts().systemFolder + L"\\";
    windows_ = machine_.Facts().windowsFolder + L"\\";
  }
  Values Winlogon() const {
    Values all = test::ValuesOf(HKEY_LOCAL_MACHINE, test::kWinlogon, KEY_WOW64_64KEY);
    // operator[] on the copy turns a missing value into "", so a deleted Userinit or Shell
    // compares as an empty string.
    return {{L"Userinit", all[L"Userinit"]}, {L"Shell", all[L"Shell"]}};
  }
  std::vector<std::wstring> Kept() const { return test::FilesBelow(machine_.BackupRoot() + kWinlogonBackups); }

  test::HealthyMachine machine_;
  sysfile::InputLogonSeams seams_;
  std::wstring system_, windows_;
};

// Rows: the values set (a missing name is deleted, "dword" a REG_DWORD 1), whether the check passes, which values
// the repair writes and the line each kept copy holds for its old value.
TEST_F(LogonTest, OnlyFailingValuesReplacedAfterTheyAreKept) {
  // 600 'x', a ';' and a 33-character path make 634 characters; its "passes" row shows that the
  // check reads past 512 characters.
  const std::wstring longUserinit = std::wstring(600, L'x') + L";" + L"C:\\WINDOWS\\system32\\userinit.exe,";
  struct Row {
    const char* why;
    std::wstring userinit;  // "" deleted, "dword" a DWORD
    std::wstring shell;
    bool passes;
    std::map<std::wstring, std::wstring> keptLines;  // value -> its line in the kept copy
  } rows[] = {
      {"the usual trailing comma", L"SYS\\userinit.exe,", L"Explorer.exe", true, {}},
      {"read whole past 512 characters", longUserinit, L"explorer.exe", true, {}},
      {"another program", L"C:\\evil\\run.exe,", L"Explorer.exe", false,
       {{L"Userinit", L"\"Userinit\"=hex(1):43,00,3a,00,5c,00,65,00,76,00,69,00,6c,00,5c,00,72,00,75,00,6e,00,2e,00,"
                      L"65,00,78,00,65,00,2c,00,00,00"}}},
      {"missing Userinit (a fresh prefix)", L"", L"explorer.exe", false, {{L"Userinit", L"\"Userinit\"=-"}}},
      {"a DWORD Userinit", L"dword", L"explorer.exe", false, {{L"Userinit", L"\"Userinit\"=hex(4):01,00,00,00"}}},
      {"another shell", L"SYS\\userinit.exe,", L"evil.exe", false,
       {{L"Shell", L"\"Shell\"=hex(1):65,00,76,00,69,00,6c,00,2e,00,65,00,78,00,65,00,00,00"}}},
      {"both", L"C:\\evil\\run.exe,", L"", false,
       {{L"Userinit", L"\"Userinit\"=hex(1):43,00,3a,00,5c,00,65,00,76,00,69,00,6c,00,5c,00,72,00,75,00,6e,00,2e,00,"
                      L"65,00,78,00,65,00,2c,00,00,00"},
        {L"Shell", L"\"Shell\"=-"}}},
  };
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Each row keeps its copies apart.
    seams_.backup.dataFolder = machine_.DataFolder() + L"row" + std::to_wstring(++round) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(seams_.backup.dataFolder.c_str(), nullptr));
    std::wstring userinit = row.userinit;
    if (userinit.compare(0, 3, L"SYS") == 0) userinit = machine_.Facts().systemFolder + userinit.substr(3);
    const DWORD one = 1;
    if (userinit == L"dword") SetRaw(L"Userinit", REG_DWORD, &one, sizeof one);
    else if (userinit.empty()) Delete(L"Userinit");
    else SetText(L"Userinit", userinit);
    if (row.shell.empty()) Delete(L"Shell");
    else SetText(L"Shell", row.shell);
    const Values before = Winlogon();

    EXPECT_EQ(sysfile::CheckLogon(machine_.Facts()), row.passes);
    // The repair returns S_OK on passing rows too; those rows then expect no write and no kept
    // copy.
    EXPECT_EQ(sysfile::RepairLogon(machine_.Facts(), seams_), S_OK);
    Values expected = before;
    // Failing values are written without the trailing comma: Userinit as the system folder's
    // userinit.exe, Shell as the Windows folder's explorer.exe.
    if (row.keptLines.count(L"Userinit")) expected[L"Userinit"] = system_ + L"userinit.exe";
    if (row.keptLines.count(L"Shell")) expected[L"Shell"] = windows_ + L"explorer.exe";
    EXPECT_EQ(Winlogon(), expected) << "only the failing values are written, without the comma";
    EXPECT_TRUE(sysfile::CheckLogon(machine_.Facts()));

    // The row's own backup tree sits under "vorna_systemfile_back" in its data folder.
    const std::wstring kept = seams_.backup.dataFolder + L"vorna_systemfile_back\\" + kWinlogonBackups;
    std::vector<std::wstring> names;
    for (const auto& line : row.keptLines) {
      names.push_back(line.first + L".reg");
      // The CRLFs on both sides match a whole line. hex(1) holds the old REG_SZ bytes with their
      // null, hex(4) the old DWORD, and "=-" stands for a value that was missing, so importing the
      // copy deletes it again.
      EXPECT_NE(KeptText(kept + line.first + L".reg").find(L"\r\n" + line.second + L"\r\n"), std::wstring::npos);
    }
    std::sort(names.begin(), names.end());
    // The sorted names are compared with the listing: exactly one .reg file for each failing value
    // and nothing more.
    EXPECT_EQ(test::FilesBelow(kept), names);
    const std::string journal = test::ReadFileBytes(seams_.backup.dataFolder + L"vorna_systemfile_back\\journal.txt");
    for (const auto& line : row.keptLines) {
      // Each kept value adds a journal line with its registry path between tab characters.
      EXPECT_NE(journal.find("\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\" +
                             std::string(line.first.begin(), line.first.end()) + "\t"),
                std::string::npos);
    }
  }
}

// A copy that cannot be kept (the backup folder a link, made by Unix) writes nothing.
TEST_F(LogonTest, NothingWrittenWhenTheOldValueCannotBeKept) {
  SetText(L"Userinit", L"C:\\evil\\run.exe,");
  const Values before = Winlogon();
  test::ScratchFolder elsewhere(L"tessaro_linked_");
  const std::wstring root = machine_.BackupRoot();
  // The backup root without its trailing backslash is replaced by a link to the scratch folder, so
  // any copy written there would land in "elsewhere".
  test::UnixLink planted(elsewhere.Folder(), root.substr(0, root.size() - 1));
  ASSERT_TRUE(planted.Made());

  // The failed repair leaves Userinit as it was, the check still fails, and nothing reaches the
  // linked folder.
  EXPECT_TRUE(FAILED(sysfile::RepairLogon(machine_.Facts(), seams_)));
  EXPECT_EQ(Winlogon(), before);
  EXPECT_FALSE(sysfile::CheckLogon(machine_.Facts()));
  EXPECT_TRUE(test::FilesBelow(elsewhere.Folder()).empty());
}

// The key locked against writing (its access list lets everyone read only): the repair fails and changes nothing;
// the check still reads it.
TEST_F(LogonTest, LockedKeyChangesNothing) {
  SetText(L"Userinit", L"C:\\evil\\run.exe,");
  const Values before = Winlogon();
  HKEY key = nullptr;
  // READ_CONTROL and WRITE_DAC are enough to read the key's access list, replace it and put it
  // back later.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, test::kWinlogon, 0, READ_CONTROL | WRITE_DAC | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR original = nullptr;
  PACL originalDacl = nullptr;
  // originalDacl points into the descriptor "original", so that descriptor is freed only after the
  // old list has been restored.
  ASSERT_EQ(GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &originalDacl, nullptr,
                            &original),
            ERROR_SUCCESS);
  EXPLICIT_ACCESSW readOnly = {};
  readOnly.grfAccessPermissions = KEY_READ;
  readOnly.grfAccessMode = SET_ACCESS;
  readOnly.grfInheritance = NO_INHERITANCE;
  readOnly.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  readOnly.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  // SET_ACCESS gives Everyone only KEY_READ. PROTECTED_DACL_SECURITY_INFORMATION below stops
  // inherited entries from granting write again.
  readOnly.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
  PACL locked = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &readOnly, nullptr, &locked), ERROR_SUCCESS);
  const DWORD lockedResult = SetSecurityInfo(key, SE_REGISTRY_KEY,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, locked, nullptr);
  HKEY probe = nullptr;
  // Opening for KEY_SET_VALUE checks that the lock really refuses writes; the result is asserted
  // only after the key is restored.
  const LONG writable = RegOpenKeyExW(HKEY_LOCAL_MACHINE, test::kWinlogon, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &probe);
  if (probe) RegCloseKey(probe);

  const bool checked = sysfile::CheckLogon(machine_.Facts());
  const HRESULT repaired = sysfile::RepairLogon(machine_.Facts(), seams_);
  const Values after = Winlogon();
  // The old list is restored before any ASSERT runs, so a failing assertion cannot leave the
  // Winlogon key locked for later tests.
  SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, originalDacl, nullptr);
  LocalFree(locked);
  LocalFree(original);
  RegCloseKey(key);

  ASSERT_EQ(lockedResult, static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(writable, ERROR_ACCESS_DENIED) << "the lock holds";
  // The check still fails here because Userinit names another program, which shows it could read
  // the locked key.
  EXPECT_FALSE(checked);
  EXPECT_EQ(repaired, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(after, before);
  // The refused write leaves no kept copy behind in the backup tree.
  EXPECT_TRUE(Kept().empty());
}

}  // namespace
