// The WOW64 flag: "runs on 64-bit Windows".
#include <gtest/gtest.h>

#include <windows.h>

#include "support/wow64_win.h"

namespace RezIru {
namespace {

BOOL WINAPI AnswersWow64(HANDLE, PBOOL wow64) {
  *wow64 = TRUE;
  return TRUE;
}
BOOL WINAPI AnswersNative(HANDLE, PBOOL wow64) {
  *wow64 = FALSE;
  return TRUE;
}
BOOL WINAPI Fails(HANDLE, PBOOL wow64) {
  *wow64 = TRUE;  // written, yet the call failed
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST(Wow64Flag, FollowsTheBuildAndIsWow64Process) {
  struct Row {
    IsWow64ProcessFn fn;
    bool on64Bit;
  } rows[] = {
#if defined(_WIN64)
      // A 64-bit program runs on 64-bit Windows whatever kernel32 says.
      {nullptr, true}, {AnswersNative, true}, {AnswersWow64, true}, {Fails, true},
#else
      {nullptr, false},  // Windows without IsWow64Process
      {AnswersNative, false}, {AnswersWow64, true}, {Fails, false},
#endif
  };
  for (const Row& r : rows) EXPECT_EQ(r.on64Bit, RunsOn64BitWindows(r.fn));
}

TEST(Wow64Flag, SetForThisProcess) {
#if defined(_WIN64)
  EXPECT_TRUE(g_isWow64);
#else
  BOOL wow64 = FALSE;
  auto fn = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
  EXPECT_EQ(fn && fn(GetCurrentProcess(), &wow64) && wow64, g_isWow64);
#endif
}

}  // namespace
}  // namespace RezIru
