// One removal at a time across processes: this process and a second one start removals together at a barrier,
// through the companion's probe build (the real lock, with the locked section held open for a while); the probe
// counts how many removals were ever inside at once.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_api.h"
#include "engine/ext/tests/seeded_plugin_win.h"

namespace exttest {
namespace {

// Shared with the probe DLL in both processes through the named mapping. inside counts removals
// now in the locked section, and most keeps the highest value inside reached. A pagefile-backed
// mapping starts zero-filled, so both counters start at 0.
struct Counters {
  LONG inside;
  LONG most;
};

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

TEST(CompanionLock, RemovalsOfTwoProcessesNeverOverlap) {
  HMODULE probe = LoadLibraryW(PathFromEnvironment("VPLUGEXT_PROBE_DLL").c_str());
  ASSERT_TRUE(probe) << "VPLUGEXT_PROBE_DLL not loadable";
  auto remove = reinterpret_cast<ExtQuarantineAndRemoveFn>(
      reinterpret_cast<void*>(GetProcAddress(probe, "ExtQuarantineAndRemove")));
  ASSERT_TRUE(remove);

  // The names carry this process's id, so two test runs at once use separate mapping and event
  // objects.
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  const std::wstring mappingName = L"Local\\TessaroLockProbe-" + tag, readyName = L"Local\\TessaroLockReady-" + tag,
                     barrierName = L"Local\\TessaroLockBarrier-" + tag;
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Counters),
                                      mappingName.c_str());
  ASSERT_TRUE(mapping);
  auto* counters = static_cast<Counters*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Counters)));
  ASSERT_TRUE(counters);
  // CreateProcessW below gets no environment block, so the child starts with a copy of this
  // process's environment, variable included.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TESSARO_LOCK_PROBE", mappingName.c_str()));  // the child inherits it
  // Manual-reset and unsignalled at first: once set, an event stays set, so a waiter that arrives
  // late still passes.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
  HANDLE barrier = CreateEventW(nullptr, TRUE, FALSE, barrierName.c_str());
  ASSERT_TRUE(ready && barrier);

  SeededPlugin mine(30), theirs(31);
  // The child gets the probe DLL, both event names, and the second plugin's class key and DLL
  // path, so it removes theirs while this process removes mine.
  std::wstring command = Quoted(PathFromEnvironment("VPLUGEXT_LOCK_CHILD")) + L" " +
                         Quoted(PathFromEnvironment("VPLUGEXT_PROBE_DLL")) + L" " + readyName + L" " + barrierName +
                         L" " + Quoted(theirs.classKey) + L" " + Quoted(theirs.dllPath);
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION child = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0) << "the second process did not get ready";

  std::vector<ExtRegistryItem> items = {{1, 0, mine.classKey.c_str(), nullptr, TRUE}};
  ExtRemoval removal = mine.Removal(items);
  ExtRemovalResult result = {};
  // Released just before this process's own removal, so both removals start as close together as
  // the scheduler allows.
  SetEvent(barrier);
  HRESULT hr = remove(&removal, &result);
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  // Starts at 99 so that a failed exit-code query cannot pass as 0.
  DWORD childCode = 99;
  GetExitCodeProcess(child.hProcess, &childCode);

  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(result.result, kCleanRemoved);
  EXPECT_EQ(childCode, 0u);
  // most would reach 2 if the lock had let both removals in at once.
  EXPECT_EQ(counters->most, 1) << "two removals were inside the locked section at once";
  EXPECT_TRUE(mine.ClassTree().empty());
  EXPECT_TRUE(theirs.ClassTree().empty());

  // Cleared so processes started later by this one do not inherit it.
  SetEnvironmentVariableW(L"TESSARO_LOCK_PROBE", nullptr);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CloseHandle(ready);
  CloseHandle(barrier);
  UnmapViewOfFile(counters);
  CloseHandle(mapping);
  FreeLibrary(probe);
}

}  // namespace
}  // namespace exttest
