// Turns the file-system redirection of a 32-bit process on 64-bit Windows off for the calling thread, for the
// life of the object, so that System32 names the 64-bit system folder. Does nothing in a 64-bit process, on
// 32-bit Windows, or where the functions are missing (looked up at run time: they came with XP x64).
// Keep the scope narrow: while it lasts, any DLL that Windows loads for this thread comes from the 64-bit folder.
#pragma once

#include <windows.h>

namespace vplug {

class FsRedirectionOff {
public:
  explicit FsRedirectionOff(bool wanted);
  ~FsRedirectionOff();
  FsRedirectionOff(const FsRedirectionOff&) = delete;
  FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;

private:
  void* m_old = nullptr;
  bool m_off = false;
};

}  // namespace vplug
