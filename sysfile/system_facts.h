// What the system-file code needs to know about the running Windows. The product fills it from the APIs
// (ReadSystemFacts); a test fills it by hand, so every rule below can be checked for any Windows release.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>

namespace sysfile {

struct SystemFacts {
  uint32_t major = 0, minor = 0, servicePackMajor = 0;
  uint16_t uiLanguage = 0;      // system default UI language (1033, 2052, ...)
  bool processorX86 = true;     // processor architecture reported for the process is x86 (GetSystemInfo)
  bool os64 = false;            // the system itself is 64-bit (a WOW64 process sees processorX86 == true)
  std::wstring windowsFolder;   // "C:\\WINDOWS", no trailing backslash
  std::wstring systemFolder;    // "C:\\WINDOWS\\system32", as this process sees it, no trailing backslash
};

}  // namespace sysfile
