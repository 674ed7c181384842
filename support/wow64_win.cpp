/*
 * Works out once, during static initialisation, whether the process runs on 64-bit Windows;
 * kernel32's IsWow64Process is looked up at run time, so its absence simply reads as false.
 */
#include "support/wow64_win.h"

namespace RezIru {
namespace {

IsWow64ProcessFn LookUpIsWow64Process() {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  // IsWow64Process came with XP SP2: looked up, not imported.
  return kernel ? reinterpret_cast<IsWow64ProcessFn>(
                      reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
                : nullptr;
}

}  // namespace

bool RunsOn64BitWindows(IsWow64ProcessFn isWow64Process) {
#if defined(_WIN64)
  (void)isWow64Process;
  return true;
#else
  BOOL wow64 = FALSE;
  // A missing function, a failing call or a FALSE answer all give false.
  return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

const bool g_isWow64 = RunsOn64BitWindows(LookUpIsWow64Process());

}  // namespace RezIru
