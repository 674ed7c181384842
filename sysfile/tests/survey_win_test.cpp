// The survey over a Windows folder laid out by the test: which files go into the set and how they are stored,
// what is left out and why, and the folders it refuses to write into.
#include "sysfile/survey_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sysfile/tests/fixture_path_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/file_tree_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

// Copies each wchar_t into a char by plain cast, so non-ASCII characters come out garbled; it is
// used only in failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A Windows folder holding a few of the listed files, good and bad. (The test's process runs with Wine's own
// modules of these names turned off: Wine would read their version resources in place of the files'.)
struct FakeWindows {
  // All folders live inside one scratch folder, which removes them when the fixture goes.
  test::ScratchFolder scratch{L"tessaro_survey_"};
  std::wstring windows = scratch.Path(L"WINDOWS");
  std::wstring system = windows + L"\\system32";
  std::wstring drivers = system + L"\\drivers";
  std::string good;  // a DLL of this build's architecture with a version resource

  // Order matters: each folder must exist before its children and before the files written into
  // it.
  FakeWindows() {
    CreateDirectoryW(windows.c_str(), nullptr);
    CreateDirectoryW(system.c_str(), nullptr);
    CreateDirectoryW(drivers.c_str(), nullptr);
    // The fixture DLLs come from paths that FixturePath resolves by name; good is also the
    // expected content of every stored copy.
    good = test::ReadFileBytes(test::FixturePath("SYSFILE_TWO_TABLES_DLL"));
    // The same DLL claiming the other architecture.
    std::string other = good;
    // The two little-endian bytes at offset 60 give the PE header's offset. Four bytes past it
    // lies the machine field, which is set to 0x014C (i386) in a 64-bit build and to 0x8664
    // (AMD64) in a 32-bit build, so d3d8.dll always claims the other architecture.
    const uint32_t pe = static_cast<uint8_t>(other[60]) | static_cast<uint8_t>(other[61]) << 8;
    const bool x64 = sizeof(void*) == 8;
    other[pe + 4] = static_cast<char>(x64 ? 0x4C : 0x64);
    other[pe + 5] = static_cast<char>(x64 ? 0x01 : 0x86);
    // Each file exercises one outcome: a stored copy, a repeat in the lists, a name spelled
    // differently from its listing, or one of the leftOut reasons checked below.
    const struct {
      std::wstring path;
      std::string bytes;
    } files[] = {
        {system + L"\\dsound.dll", good},
        {system + L"\\msimg32.dll", good},    // listed twice
        {system + L"\\msiexec.exe", good},    // listed as "msiexec.exe "
        {system + L"\\Msgina.DLL", good},     // listed as "MSgina.dll"
        {system + L"\\wininet.dll", good},    // also in the browser list as "WININET.dll"
        {system + L"\\kbdus.dll", test::ReadFileBytes(test::FixturePath("SYSFILE_NO_VERSION_DLL"))},
        {system + L"\\lpk.dll", test::ReadFileBytes(test::FixturePath("SYSFILE_LAST_TABLE_MISSING_DLL"))},
        {system + L"\\ddraw.dll", "not an image"},
        {system + L"\\d3d8.dll", other},
        {drivers + L"\\netbios.sys", good},
        {windows + L"\\explorer.exe", good},
    };
    for (const auto& file : files) EXPECT_TRUE(test::WriteFileBytes(file.path, file.bytes)) << Narrow(file.path);
    // A folder named like a listed file must be reported as "a folder", not read as a file.
    CreateDirectoryW((system + L"\\rpcss.dll").c_str(), nullptr);
  }

  // processorX86 follows this build, so good matches the expected architecture and d3d8.dll does
  // not.
  sysfile::SystemFacts Facts() const {
    sysfile::SystemFacts facts;
    facts.major = 5;
    facts.minor = 1;
    facts.servicePackMajor = 3;
    facts.uiLanguage = 2052;
    facts.processorX86 = sizeof(void*) == 4;
    facts.os64 = true;
    facts.windowsFolder = windows;
    facts.systemFolder = system;
    return facts;
  }
};

TEST(Survey, WritesEachGoodFileOnceAndSaysWhatItLeavesOut) {
  FakeWindows machine;
  const std::wstring set = machine.scratch.Path(L"set");
  sysfile::SurveyResult result;
  std::wstring error;
  // 800 is the browser level passed to the survey, and it reappears as browser=800 in set.txt.
  ASSERT_EQ(sysfile::WriteSurveySet(machine.Facts(), 800, set, &result, &error), S_OK) << Narrow(error);

  const std::vector<std::wstring> files = test::FilesBelow(set);
  // The expected names are in alphabetical order and are relative to the set folder; set.txt and
  // versions.txt lie beside the default tree.
  const std::vector<std::wstring> expected = {
      L"default\\gdr\\explorer.exe",          L"default\\gdr\\system32\\drivers\\netbios.sys",
      L"default\\gdr\\system32\\dsound.dll",  L"default\\gdr\\system32\\msgina.dll",
      L"default\\gdr\\system32\\msiexec.exe", L"default\\gdr\\system32\\msimg32.dll",
      L"default\\gdr\\system32\\wininet.dll", L"set.txt",
      L"versions.txt",
  };
  EXPECT_EQ(files, expected);
  // Seven files are stored although msimg32.dll is listed twice and wininet.dll appears in two
  // lists: each file is written once.
  EXPECT_EQ(result.written, 7u);
  for (const std::wstring& file : files) {
    if (file.find(L"default\\") == 0) {
      EXPECT_EQ(test::ReadFileBytes(set + L"\\" + file), machine.good) << Narrow(file);
    }
  }
  // arch follows processorX86 from Facts(), so the expected text changes with the build.
  EXPECT_EQ(test::ReadFileBytes(set + L"\\set.txt"), "version=5.1\nsp=3\nlanguage=2052\narch=" +
                                                         std::string(sizeof(void*) == 4 ? "x86" : "x64") +
                                                         "\nbrowser=800\n");
  const std::string text = "\t5.3.2600.5512 (xpsp.080413-0845)\n";  // the last translation's text
  // Each line is the lowercased name without the listing's trailing space, a tab and the version
  // text. Lines follow the survey's order, not alphabetical order.
  EXPECT_EQ(test::ReadFileBytes(set + L"\\versions.txt"), "dsound.dll" + text + "msimg32.dll" + text + "msiexec.exe" +
                                                              text + "wininet.dll" + text + "msgina.dll" + text +
                                                              "netbios.sys" + text + "explorer.exe" + text);

  // Each reason is the full path followed by its cause. Missing files are named as listed, like
  // "npptools.dl", in the folder of their list.
  const std::vector<std::wstring> reasons = {
      machine.system + L"\\kbdus.dll: no version resource",
      machine.system + L"\\ddraw.dll: not a PE",
      machine.system + L"\\d3d8.dll: a PE for another architecture",
      machine.system + L"\\rpcss.dll: a folder",
      machine.system + L"\\lpk.dll: no FileVersion text",
      machine.system + L"\\npptools.dl: missing",
      machine.drivers + L"\\TesSafe.sys: missing",
      machine.windows + L"\\regedit.exe: missing",
      machine.windows + L"\\System32\\mshtml.dll: missing",
  };
  // Counting with std::count checks both that each reason appears and that it appears only once.
  for (const std::wstring& reason : reasons) {
    EXPECT_EQ(std::count(result.leftOut.begin(), result.leftOut.end(), reason), 1) << Narrow(reason);
  }
  // Repeats are reported once: "sndvol32.exe" is listed twice and missing here.
  EXPECT_EQ(std::count(result.leftOut.begin(), result.leftOut.end(), machine.system + L"\\sndvol32.exe: missing"), 1);
  // No stored file may also appear as left out, including the browser list's second naming of
  // WININET.dll.
  for (const std::wstring& line : result.leftOut) {
    for (const wchar_t* stored : {L"msimg32", L"msiexec", L"wininet", L"WININET", L"dsound", L"netbios", L"explorer"})
      EXPECT_EQ(line.find(stored), std::wstring::npos) << Narrow(line);
  }
}

TEST(Survey, RefusesAFolderThatHoldsAnythingAndLeavesItAsItWas) {
  FakeWindows machine;
  const std::wstring full = machine.scratch.Path(L"full");
  CreateDirectoryW(full.c_str(), nullptr);
  ASSERT_TRUE(test::WriteFileBytes(full + L"\\set.txt", "the user's own"));
  const std::wstring file = machine.scratch.Path(L"file");
  ASSERT_TRUE(test::WriteFileBytes(file, "a file"));
  sysfile::SystemFacts japanese = machine.Facts();
  japanese.uiLanguage = 1041;
  // This folder is never created: the row checks that a refused description stops the survey
  // before any folder is made.
  const std::wstring unnamed = machine.scratch.Path(L"unnamed");
  struct Row {
    sysfile::SystemFacts facts;
    std::wstring folder;
  } const rows[] = {
      {machine.Facts(), full},
      {machine.Facts(), file},
      {machine.Facts(), machine.scratch.Path(L"no\\parent")},
      {japanese, unnamed},  // refused before anything is made
  };
  // Every row must fail with an error text and report nothing written.
  for (const Row& row : rows) {
    sysfile::SurveyResult result;
    std::wstring error;
    EXPECT_TRUE(FAILED(sysfile::WriteSurveySet(row.facts, 800, row.folder, &result, &error))) << Narrow(row.folder);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(result.written, 0u);
  }
  // The occupied folder still holds only the user's file with its bytes unchanged, the plain file
  // is untouched, and the unnamed folder does not exist.
  EXPECT_EQ(test::FilesBelow(full), std::vector<std::wstring>{L"set.txt"});
  EXPECT_EQ(test::ReadFileBytes(full + L"\\set.txt"), "the user's own");
  EXPECT_EQ(test::ReadFileBytes(file), "a file");
  EXPECT_EQ(GetFileAttributesW(unnamed.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
