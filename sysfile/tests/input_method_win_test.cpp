// The input-method check and repair on the prefix's own registry, seeded healthy first (ime_fixture_win.h): the
// keyboard-layout list as a table for the prefix's language, the old list kept before the rewrite, the language
// bar's display values imported by the awaited registry editor, the embedded script itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "sysfile/ime_script_win.h"
#include "sysfile/input_logon_win.h"
#include "sysfile/tests/ime_fixture_win.h"
#include "tests/win/unix_link_win.h"

namespace {

using Values = std::map<std::wstring, std::wstring>;

test::HealthyMachine* g_machine = nullptr;
std::vector<std::wstring> g_started;
HRESULT StartRecorded(const std::wstring& path) {
  g_started.push_back(path);
  return g_machine->StartHolder(path);
}

Values Numbered(const std::vector<std::wstring>& ids) {
  Values values;
  for (size_t i = 0; i < ids.size(); ++i) values[std::to_wstring(i + 1)] = ids[i];
  return values;
}

std::wstring Replaced(std::wstring text, const std::wstring& token, const std::wstring& by) {
  for (size_t at; (at = text.find(token)) != std::wstring::npos;) text.replace(at, token.size(), by);
  return text;
}

size_t JournalLines(const std::wstring& root) {
  const std::string journal = test::ReadFileBytes(root + L"journal.txt");
  size_t lines = 0;
  for (size_t at = 0; (at = journal.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
}

class InputMethodTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(machine_.Prepare());
    g_machine = &machine_;
    g_started.clear();
    seams_.backup.dataFolder = machine_.DataFolder();
    seams_.startProgram = &StartRecorded;
  }
  void TearDown() override { g_machine = nullptr; }

  bool Check(sysfile::InputMethodState* state, std::string* log) {
    return sysfile::CheckInputMethod(machine_.Facts(), state, log);
  }
  std::wstring PreloadBackups() const {
    return machine_.BackupRoot() + L"HKEY_CURRENT_USER\\Keyboard Layout\\";
  }

  test::HealthyMachine machine_;
  sysfile::InputLogonSeams seams_;
};

TEST_F(InputMethodTest, HealthyMachinePasses) {
  sysfile::InputMethodState state;
  state.sogou = true;  // cleared by the check
  std::string log;
  EXPECT_TRUE(Check(&state, &log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(state.layouts, (std::vector<std::wstring>{machine_.SystemLayout(), test::kGoodIme}));
  EXPECT_TRUE(state.usLayout) << "the system layout's file is the US keyboard driver";
  EXPECT_FALSE(state.sogou);
}

// Each row: the list as found, the check's lines ("%SYS%" stands for the system folder), and the list the repair
// writes; rows run in the prefix of their UI language. Substitutes map an identifier to the layout that loads.
TEST_F(InputMethodTest, KeyboardLayoutListRewritten) {
  struct Row {
    const char* why;
    uint16_t language;
    std::vector<std::wstring> found;
    Values substitutes;
    std::wstring lines;
    std::vector<std::wstring> written;
    bool passesAfter;
  } rows[] = {
      // One layout stays one layout: a Chinese system still lacks its input method afterwards.
      {"only the English layout", 2052, {L"00000409"}, {}, L"ime less than 2\r\neng keyboard\r\n", {L"00000804"},
       false},
      {"missing IME in the last slot", 2052, {L"00000804", L"E00E0804", L"E0010804"}, {},
       L"%SYS%\\\u8f93\u5165\u6cd5.imenot exist \r\n", {L"00000804", L"E00E0804"}, true},
      {"substituted identifier stays", 2052, {L"00000804", L"00010804", L"E0010804"}, {{L"00010804", L"E00E0804"}},
       L"%SYS%\\\u8f93\u5165\u6cd5.imenot exist \r\n", {L"00000804", L"00010804"}, true},
      {"English layout and the Chinese one: written once", 2052, {L"00000409", L"00000804", L"E00E0804"}, {},
       L"eng keyboard\r\n", {L"00000804", L"E00E0804"}, true},
      {"unknown layout", 2052, {L"00000804", L"0000FFFF", L"E00E0804"}, {},
       L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\ not exist \r\n", {L"00000804", L"E00E0804"}, true},
      {"one layout is normal in English", 1033, {L"00000409"}, {}, L"", {}, true},
      {"missing IME on English", 1033, {L"00000409", L"E0010804"}, {}, L"%SYS%\\\u8f93\u5165\u6cd5.imenot exist \r\n",
       {L"00000409"}, true},
      {"nothing valid on English: the system layout", 1033, {L"0000FFFF"}, {},
       L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\ not exist \r\n", {L"00000409"}, true},
      {"substituted identifier on English", 1033, {L"00000409", L"00010409", L"E0010804"},
       {{L"00010409", L"00000409"}}, L"%SYS%\\\u8f93\u5165\u6cd5.imenot exist \r\n", {L"00000409", L"00010409"}, true},
  };
  size_t ran = 0;
  for (const Row& row : rows) {
    if (row.language != machine_.Facts().uiLanguage) continue;  // the prefix's language decides the branch
    ++ran;
    SCOPED_TRACE(row.why);
    ASSERT_TRUE(test::ClearValues(HKEY_CURRENT_USER, test::kPreload));
    ASSERT_TRUE(test::ClearValues(HKEY_CURRENT_USER, test::kSubstitutes));
    test::SetValues(HKEY_CURRENT_USER, test::kPreload, Numbered(row.found));
    test::SetValues(HKEY_CURRENT_USER, test::kSubstitutes, row.substitutes);

    sysfile::InputMethodState state;
    std::string log;
    const bool passes = Check(&state, &log);
    EXPECT_EQ(log, test::Ansi(Replaced(row.lines, L"%SYS%", machine_.Facts().systemFolder)));
    EXPECT_EQ(passes, row.lines.empty());
    if (passes) continue;

    const size_t journalBefore = JournalLines(machine_.BackupRoot());
    EXPECT_EQ(sysfile::RepairInputMethod(machine_.Facts(), state, seams_), S_OK);
    EXPECT_EQ(test::ValuesOf(HKEY_CURRENT_USER, test::kPreload), Numbered(row.written));
    EXPECT_EQ(JournalLines(machine_.BackupRoot()), journalBefore + 1) << "the old list is kept with a journal line";
    std::string after;
    EXPECT_EQ(Check(&state, &after), row.passesAfter) << after;
  }
  EXPECT_GT(ran, 0u) << "no row for UI language " << machine_.Facts().uiLanguage;
}

// Without the list the check stops at it; the repair makes the key and writes the system's layout.
TEST_F(InputMethodTest, MissingListMadeAgain) {
  sysfile::InputMethodState state;
  std::string log;
  ASSERT_TRUE(Check(&state, &log)) << log;  // layouts found now must not survive into the next run
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, test::kPreload), ERROR_SUCCESS);
  EXPECT_FALSE(Check(&state, &log));
  EXPECT_EQ(log, "Keyboard Layout\\Preload\r\n");
  EXPECT_TRUE(state.layouts.empty());
  EXPECT_EQ(sysfile::RepairInputMethod(machine_.Facts(), state, seams_), S_OK);
  EXPECT_EQ(test::ValuesOf(HKEY_CURRENT_USER, test::kPreload), Numbered({machine_.SystemLayout()}));
}

// The missing file's path goes into the text in the thread's code page, directly followed by "not exist ".
TEST_F(InputMethodTest, MissingImeLineInThreadCodePage) {
  test::SetValues(HKEY_CURRENT_USER, test::kPreload, {{L"3", test::kBrokenIme}});
  sysfile::InputMethodState state;
  std::string log;
  EXPECT_FALSE(Check(&state, &log));
  std::string system(machine_.Facts().systemFolder.begin(), machine_.Facts().systemFolder.end());
  // 输入法 in code page 936; where the code page has no such characters each becomes its default character.
  const std::string name = GetACP() == 936 ? "\xca\xe4\xc8\xeb\xb7\xa8" : "???";
  EXPECT_EQ(log, system + "\\" + name + ".imenot exist \r\n");
}

// The old list lies in the backup tree before anything is written: when it cannot be kept, the list stays.
TEST_F(InputMethodTest, ListUnchangedWhenItCannotBeKept) {
  test::SetValues(HKEY_CURRENT_USER, test::kPreload, {{L"3", test::kBrokenIme}});
  const Values before = test::ValuesOf(HKEY_CURRENT_USER, test::kPreload);
  sysfile::InputMethodState state;
  ASSERT_FALSE(Check(&state, nullptr));
  test::ScratchFolder elsewhere(L"tessaro_linked_");
  const std::wstring root = machine_.BackupRoot();
  test::UnixLink planted(elsewhere.Folder(), root.substr(0, root.size() - 1));
  ASSERT_TRUE(planted.Made());

  EXPECT_TRUE(FAILED(sysfile::RepairInputMethod(machine_.Facts(), state, seams_)));
  EXPECT_EQ(test::ValuesOf(HKEY_CURRENT_USER, test::kPreload), before);
  EXPECT_TRUE(test::FilesBelow(elsewhere.Folder()).empty());
}

// The kept copy is a registry script that puts the old list back exactly.
TEST_F(InputMethodTest, KeptListPutsTheOldValuesBack) {
  test::SetValues(HKEY_CURRENT_USER, test::kPreload, {{L"3", test::kBrokenIme}, {L"9", L"0000FFFF"}});
  const Values before = test::ValuesOf(HKEY_CURRENT_USER, test::kPreload);
  sysfile::InputMethodState state;
  ASSERT_FALSE(Check(&state, nullptr));
  ASSERT_EQ(sysfile::RepairInputMethod(machine_.Facts(), state, seams_), S_OK);
  ASSERT_NE(test::ValuesOf(HKEY_CURRENT_USER, test::kPreload), before);
  EXPECT_EQ(test::FilesBelow(PreloadBackups()), std::vector<std::wstring>{L"Preload.reg"});

  ASSERT_TRUE(test::ClearValues(HKEY_CURRENT_USER, test::kPreload));
  const std::string kept = test::ReadFileBytes(PreloadBackups() + L"Preload.reg");
  EXPECT_EQ(sysfile::ImportRegistryScript(kept, machine_.Facts().windowsFolder, machine_.DataFolder()), S_OK);
  EXPECT_EQ(test::ValuesOf(HKEY_CURRENT_USER, test::kPreload), before);
}

// The display values come from the embedded script, imported by regedit and awaited: they hold when the repair
// returns, and the script is gone.
TEST_F(InputMethodTest, LanguageBarValuesImportedAndAwaited) {
  ASSERT_TRUE(test::SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\MSUTB", L"ShowDeskBand", 0));
  ASSERT_TRUE(test::SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\LangBar", L"ShowStatus", 3));
  ASSERT_TRUE(test::SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF", L"Disable Thread Input Manager", 1));
  sysfile::InputMethodState state;
  std::string log;
  EXPECT_FALSE(Check(&state, &log));
  // "ShowDeskBand" is examined on version 5 only.
  const std::string deskBand =
      machine_.Facts().major <= 5 ? "HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\MSUTB ShowDeskBand\r\n" : "";
  EXPECT_EQ(log, deskBand +
                     "HKEY_CURRENT_USER\\Software\\Microsoft\\CTF Disable Thread Input Manager\r\n"
                     "HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\LangBar ShowStatus \r\n");

  EXPECT_EQ(sysfile::RepairInputMethod(machine_.Facts(), state, seams_), S_OK);
  EXPECT_EQ(test::ValuesOf(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\MSUTB")[L"ShowDeskBand"], L"dword:1");
  EXPECT_EQ(test::ValuesOf(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\LangBar")[L"ShowStatus"], L"dword:4");
  EXPECT_EQ(test::ValuesOf(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF")[L"Disable Thread Input Manager"],
            L"dword:0");
  EXPECT_TRUE(test::FilesBelow(machine_.DataFolder() + sysfile::kScriptFolderName).empty());
  std::string after;
  EXPECT_TRUE(Check(&state, &after)) << after;
}

// The script the repair imports when no test gives one: resource 232 of this program, and nothing but the two
// display values.
TEST_F(InputMethodTest, EmbeddedScriptBytes) {
  const char text[] =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\LangBar]\r\n\"ShowStatus\"=dword:00000004\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\MSUTB]\r\n\"ShowDeskBand\"=dword:00000001\r\n\r\n";
  std::string expected("\xFF\xFE", 2);
  for (const char* c = text; *c; ++c) expected += std::string{*c, '\0'};
  EXPECT_EQ(sysfile::EmbeddedImeScript(), expected);
}

// An empty script is harmless; a registry editor that cannot run is a failed import, and the script is removed
// all the same.
TEST_F(InputMethodTest, ImportFailureIsReported) {
  EXPECT_EQ(sysfile::ImportRegistryScript("", machine_.Facts().windowsFolder, machine_.DataFolder()), S_OK)
      << "an empty script is harmless";
  const HRESULT missingEditor = sysfile::ImportRegistryScript("x", machine_.DataFolder() + L"none", machine_.DataFolder());
  EXPECT_TRUE(FAILED(missingEditor));
  EXPECT_TRUE(test::FilesBelow(machine_.DataFolder() + sysfile::kScriptFolderName).empty());
}

}  // namespace
