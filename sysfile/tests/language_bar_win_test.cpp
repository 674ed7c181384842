// The language bar: a copy of the idle program named ctfmon.exe in the system folder stands for it. On version 5
// the repair ends it (exit code 0) and starts the system folder's ctfmon.exe again; a program whose name merely
// contains "ctfmon.exe" is never touched; on later versions neither is.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "sysfile/input_logon_win.h"
#include "sysfile/tests/ime_fixture_win.h"

namespace {

test::HealthyMachine* g_machine = nullptr;
std::vector<std::wstring> g_started;
HRESULT StartRecorded(const std::wstring& path) {
  g_started.push_back(path);
  return g_machine->StartHolder(path);
}

TEST(LanguageBar, OnlyTheLanguageBarEndedAndStartedOnVersion5) {
  test::HealthyMachine machine;
  ASSERT_TRUE(machine.Prepare());
  g_machine = &machine;
  g_started.clear();
  const std::wstring system = machine.Facts().systemFolder + L"\\";
  const bool version5 = machine.Facts().major <= 5;

  // Later versions: the fixture starts none, this test does.
  test::RunningHolder* bar = version5 ? machine.LanguageBar() : machine.StartHolderAt(system + L"ctfmon.exe");
  test::RunningHolder& other = *machine.StartHolderAt(system + L"notctfmon.exe");
  ASSERT_TRUE(bar->Started() && other.Started());
  EXPECT_EQ(sysfile::FindLanguageBarProcess(), bar->Id());

  sysfile::InputMethodState state;
  std::string log;
  ASSERT_TRUE(sysfile::CheckInputMethod(machine.Facts(), &state, &log)) << log;
  sysfile::InputLogonSeams seams;
  seams.backup.dataFolder = machine.DataFolder();
  seams.startProgram = &StartRecorded;
  EXPECT_EQ(sysfile::RepairInputMethod(machine.Facts(), state, seams), S_OK);

  EXPECT_TRUE(other.Running()) << "a name that only contains ctfmon.exe";
  if (version5) {
    DWORD code = 1;
    EXPECT_TRUE(bar->Ended(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(g_started, std::vector<std::wstring>{system + L"ctfmon.exe"});
    const DWORD again = sysfile::FindLanguageBarProcess();
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, bar->Id());
  } else {
    EXPECT_TRUE(bar->Running());
    EXPECT_TRUE(g_started.empty());
  }
  g_machine = nullptr;
}

// Without the language bar only version 5 reports it.
TEST(LanguageBar, MissingOnlyReportedOnVersion5) {
  test::HealthyMachine machine;
  ASSERT_TRUE(machine.Prepare());
  machine.StopLanguageBar();
  EXPECT_EQ(sysfile::FindLanguageBarProcess(), 0u);
  sysfile::InputMethodState state;
  std::string log;
  const bool version5 = machine.Facts().major <= 5;
  EXPECT_EQ(sysfile::CheckInputMethod(machine.Facts(), &state, &log), !version5);
  EXPECT_EQ(log, version5 ? "ctfmon.exe not run\r\n" : "");
}

}  // namespace
