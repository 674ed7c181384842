// Windows XP has no GetTickCount64, yet the static threading runtime imports it. This file defines the import
// slot itself, so the linker takes it from here instead of from kernel32: the slot points at a function that
// uses the real GetTickCount64 where Windows has one and extends GetTickCount otherwise.
#include <windows.h>

#include "app/tick_count64.h"

namespace {

using TickCount64Fn = ULONGLONG(WINAPI*)();

ULONGLONG WINAPI TickCount64FromTickCount() {
  // Callers (timed waits) poll far more often than every 24.8 days.
  static tessaro::TickCountState state{0};
  return tessaro::ExtendTickCount(state, GetTickCount());
}

ULONGLONG WINAPI ResolveTickCount64();

}  // namespace

#if defined(__i386__)
#define TESSARO_IMPORT_SLOT "__imp__GetTickCount64@0"
#else
#define TESSARO_IMPORT_SLOT "__imp_GetTickCount64"
#endif

extern "C" {
TickCount64Fn tessaro_tick_count64_slot __asm__(TESSARO_IMPORT_SLOT) = ResolveTickCount64;
}

namespace {

ULONGLONG WINAPI ResolveTickCount64() {
  TickCount64Fn fn = reinterpret_cast<TickCount64Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
  if (!fn) fn = TickCount64FromTickCount;
  tessaro_tick_count64_slot = fn;
  return fn();
}

}  // namespace
