/*
 * Turns WOW64 file-system redirection off for the thread in the constructor. The destructor
 * restores the saved state only when that call succeeded.
 */
#include "engine/scan/fs_redirection_win.h"

namespace vplug {
namespace {

using DisableFn = BOOL(WINAPI*)(PVOID*);
using RevertFn = BOOL(WINAPI*)(PVOID);

FARPROC Kernel32Function(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}

}  // namespace

FsRedirectionOff::FsRedirectionOff(bool wanted) {
#if defined(_WIN64)
  (void)wanted;
#else
  if (!wanted) return;
  auto disable = reinterpret_cast<DisableFn>(reinterpret_cast<void*>(Kernel32Function("Wow64DisableWow64FsRedirection")));
  m_off = disable && disable(&m_old);
#endif
}

FsRedirectionOff::~FsRedirectionOff() {
  if (!m_off) return;
  // Saving the last error keeps the guarded call's error readable after the revert.
  DWORD err = GetLastError();
  auto revert = reinterpret_cast<RevertFn>(reinterpret_cast<void*>(Kernel32Function("Wow64RevertWow64FsRedirection")));
  if (revert) revert(m_old);
  SetLastError(err);
}

}  // namespace vplug
