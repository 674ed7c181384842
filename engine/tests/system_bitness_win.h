// What the test machine is, asked of the system itself and never of the code under test: 64-bit Windows (the
// x86-64 build, or the i686 build under WOW64) or 32-bit Windows (one registry view, no SysWOW64). Each test
// states its expectations for the configuration it finds.
#pragma once

#include <windows.h>

#include <string>

namespace engine_test {

inline FARPROC Kernel32Export(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}

inline bool On64BitWindows() {
#if defined(_WIN64)
  return true;
#else
  // The processor the system runs on, not the one this process sees; missing before XP (looked up).
  using NativeInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  auto native = reinterpret_cast<NativeInfoFn>(reinterpret_cast<void*>(Kernel32Export("GetNativeSystemInfo")));
  if (!native) return false;
  SYSTEM_INFO info = {};
  native(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
#endif
}

// A 32-bit test process on 64-bit Windows: System32 is redirected for it.
inline bool InWow64Process() { return sizeof(void*) == 4 && On64BitWindows(); }

// The real System32 for the calling thread while it lasts, in a 32-bit process on 64-bit Windows: the tests'
// own switch, so that seeding a file there does not go through the code under test.
class RealSystemFolder {
public:
  RealSystemFolder() {
    if (!InWow64Process()) return;
    using DisableFn = BOOL(WINAPI*)(PVOID*);
    auto disable = reinterpret_cast<DisableFn>(reinterpret_cast<void*>(Kernel32Export("Wow64DisableWow64FsRedirection")));
    m_off = disable && disable(&m_old);
  }
  ~RealSystemFolder() {
    if (!m_off) return;
    using RevertFn = BOOL(WINAPI*)(PVOID);
    auto revert = reinterpret_cast<RevertFn>(reinterpret_cast<void*>(Kernel32Export("Wow64RevertWow64FsRedirection")));
    if (revert) revert(m_old);
  }
  RealSystemFolder(const RealSystemFolder&) = delete;
  RealSystemFolder& operator=(const RealSystemFolder&) = delete;

private:
  PVOID m_old = nullptr;
  bool m_off = false;
};

// The registry flag of a view for seeding: 32-bit Windows has one view, and the tests write it plainly.
inline REGSAM SeedViewFlag(REGSAM viewFlag) { return On64BitWindows() ? viewFlag : 0; }

// GetSystemWow64DirectoryW's answer, "" on 32-bit Windows (where it fails).
inline std::wstring SysWow64Folder() {
  using FolderFn = UINT(WINAPI*)(LPWSTR, UINT);
  auto query = reinterpret_cast<FolderFn>(reinterpret_cast<void*>(Kernel32Export("GetSystemWow64DirectoryW")));
  wchar_t buffer[MAX_PATH + 1] = {};
  UINT length = query ? query(buffer, MAX_PATH + 1) : 0;
  return length && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace engine_test
