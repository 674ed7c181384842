// The survey's rules over the system facts: which files it examines and where, the set's description, and the
// paths and version texts it stores.
#include "sysfile/survey_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Chinese (2052) XP SP3 on 64-bit Windows with a non-x86 process; each test copies it and changes
// only the facts it probes.
sysfile::SystemFacts ChineseXp() {
  sysfile::SystemFacts facts;
  facts.major = 5;
  facts.minor = 1;
  facts.servicePackMajor = 3;
  facts.uiLanguage = 2052;
  facts.processorX86 = false;
  facts.os64 = true;
  facts.windowsFolder = L"C:\\WINDOWS";
  facts.systemFolder = L"C:\\WINDOWS\\system32";
  return facts;
}

TEST(SurveySet, EntriesFollowTheListsWithTheirFolders) {
  std::vector<sysfile::SurveyEntry> entries;
  std::wstring problem;
  ASSERT_TRUE(sysfile::ListSurveyEntries(ChineseXp(), &entries, &problem));
  // The four addends are the list sizes. The rows sample them: index 64 lies in system32\drivers,
  // 67 in the Windows folder itself, and 72 and 77 under "System32" as the browser list spells it.
  ASSERT_EQ(entries.size(), 64u + 2u + 2u + 10u);
  struct Row {
    size_t index;
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* setFolder;
  } const rows[] = {
      {0, L"C:\\WINDOWS\\system32", L"winabc.ime", L"system32"},
      {45, L"C:\\WINDOWS\\system32", L"msiexec.exe ", L"system32"},  // the trailing space as listed
      {56, L"C:\\WINDOWS\\system32", L"MSgina.dll", L"system32"},
      {64, L"C:\\WINDOWS\\system32\\drivers", L"netbios.sys", L"system32\\drivers"},
      {67, L"C:\\WINDOWS", L"regedit.exe", L""},
      {72, L"C:\\WINDOWS\\System32", L"WININET.dll", L"system32"},  // "\SystemRoot\System32"
      {77, L"C:\\WINDOWS\\System32", L"shdocvw.exe", L"system32"},
  };
  // listedName keeps the list's own spelling (trailing space, mixed case), while folder is built
  // from the facts and setFolder is the part stored in the set.
  for (const Row& row : rows) {
    EXPECT_EQ(entries[row.index].folder, row.folder) << row.index;
    EXPECT_EQ(entries[row.index].listedName, row.name) << row.index;
    EXPECT_EQ(entries[row.index].setFolder, row.setFolder) << row.index;
  }
}

TEST(SurveySet, SystemFolderMustLieBelowTheWindowsFolder) {
  struct Row {
    const wchar_t* windows;
    const wchar_t* system;
    bool listed;
    const wchar_t* setFolder;
  } const rows[] = {
      {L"c:\\windows", L"C:\\WINDOWS\\System32", true, L"system32"},  // case of either side
      {L"C:\\WINNT", L"C:\\WINNT\\SysWOW64\\x", true, L"syswow64\\x"},
      {L"C:\\WINDOWS", L"C:\\WINDOWSX\\system32", false, nullptr},  // a longer name is another folder
      {L"C:\\WINDOWS", L"D:\\system32", false, nullptr},
      {L"C:\\WINDOWS", L"C:\\WINDOWS", false, nullptr},
      {L"", L"\\system32", false, nullptr},
  };
  // Each row keeps ChineseXp's other facts and replaces only the two folders. The system folder
  // must lie strictly below the Windows folder, matched without regard to case.
  for (const Row& row : rows) {
    sysfile::SystemFacts facts = ChineseXp();
    facts.windowsFolder = row.windows;
    facts.systemFolder = row.system;
    std::vector<sysfile::SurveyEntry> entries;
    std::wstring problem;
    EXPECT_EQ(sysfile::ListSurveyEntries(facts, &entries, &problem), row.listed) << row.system;
    // On success setFolder is the lowercased remainder: "C:\WINNT\SysWOW64\x" below "C:\WINNT"
    // gives "syswow64\x". On refusal the problem text must quote the system folder.
    if (row.listed) EXPECT_EQ(entries.front().setFolder, row.setFolder);
    else EXPECT_NE(problem.find(row.system), std::wstring::npos);
  }
}

TEST(SurveySet, DescriptionNamesTheReleaseOrRefusesIt) {
  sysfile::SystemFacts win7x86 = ChineseXp();
  win7x86.major = 6;
  win7x86.minor = 1;
  win7x86.servicePackMajor = 1;
  win7x86.uiLanguage = 1033;
  win7x86.processorX86 = true;
  // Win7 x86 checks that version, service pack, language and arch all reach the text; browser is
  // copied as given.
  struct Row {
    sysfile::SystemFacts facts;
    uint32_t browser;
    const char* text;  // null: refused
  } rows[] = {
      {ChineseXp(), 800, "version=5.1\nsp=3\nlanguage=2052\narch=x64\nbrowser=800\n"},
      {win7x86, 800, "version=6.1\nsp=1\nlanguage=1033\narch=x86\nbrowser=800\n"},
      {ChineseXp(), 0, nullptr},
      {ChineseXp(), 0, nullptr},
      {ChineseXp(), 0, nullptr},
      {ChineseXp(), 0, nullptr},
  };
  // Each of the last four rows changes one fact to a value DescribeSet refuses: release 6.2,
  // language 1041, service pack 4, or release 4.1.
  rows[2].facts.minor = 2, rows[2].facts.major = 6;  // Windows 8
  rows[3].facts.uiLanguage = 1041;
  rows[4].facts.servicePackMajor = 4;
  rows[5].facts.major = 4;  // NT 4.1
  // The result must agree with the expected text: on refusal the output string keeps "untouched"
  // and problem is non-empty; on success problem stays empty.
  for (const Row& row : rows) {
    std::string text = "untouched";
    std::wstring problem;
    EXPECT_EQ(sysfile::DescribeSet(row.facts, row.browser, &text, &problem), row.text != nullptr);
    EXPECT_EQ(text, row.text ? row.text : "untouched");
    EXPECT_EQ(problem.empty(), row.text != nullptr);
  }
}

TEST(SurveySet, StoredPathsAndVersionTexts) {
  // Stored paths sit under "default\gdr", with folder and name lowercased. An empty set folder
  // puts the file directly below that root.
  EXPECT_EQ(sysfile::SetFilePath(L"system32", L"MSgina.dll"), L"default\\gdr\\system32\\msgina.dll");
  EXPECT_EQ(sysfile::SetFilePath(L"system32\\drivers", L"TesSafe.sys"), L"default\\gdr\\system32\\drivers\\tessafe.sys");
  EXPECT_EQ(sysfile::SetFilePath(L"", L"Explorer.EXE"), L"default\\gdr\\explorer.exe");

  // Non-ASCII text is accepted, while empty text, a tab, CR/LF or an embedded NUL (the length-5
  // string keeps its "\0x") make a version text unstorable.
  struct Row {
    std::wstring text;
    bool storable;
  } const rows[] = {
      {L"5.1.2600.5512 (xpsp.080413-2111)", true},
      {L"6.00.2900.5512 (\u4e2d\u6587)", true},
      {L"", false},
      {L"5.1\t2600", false},
      {L"5.1\r\n", false},
      {std::wstring(L"5.1\0x", 5), false},
  };
  for (const Row& row : rows) EXPECT_EQ(sysfile::IsStorableVersionText(row.text), row.storable);
}

}  // namespace
