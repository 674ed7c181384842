/*
 * Hands out fixed lists of file names. Each list is built once, as a function-local static on its
 * first call, and is returned by reference, so all callers share one copy that lasts until the
 * program ends. The arrays hold pointers to string literals, so the pointers stay valid for as
 * long as the references do.
 */
#include "sysfile/name_lists.h"

namespace sysfile {

// The type fixes the size at 64. Adding or removing a name means changing the count here and in
// the declaration. A surplus name fails to compile, and a missing one leaves a trailing null
// pointer that a loop over the array would hand on.
const std::array<const wchar_t*, 64>& SystemFolderNames() {
  static const std::array<const wchar_t*, 64> names = {
      L"winabc.ime",   L"kbdus.dll",    L"dsound.dll",   L"ddraw.dll",    L"d3d8.dll",     L"rpcss.dll",
      L"olepro32.dll", L"d3d8thk.dll",  L"wsock32.dll",  L"comdlg32.dll", L"d3d9.dll",     L"lpk.dll",
      L"kernel32.dll", L"ksuser.dll",   L"urlmon.dll",   L"npptools.dll", L"rundll32.exe", L"ntsd.exe",
      L"shdocvw.dll",  L"comres.dll",   L"imm32.dll",    L"midimap.dll",  L"dinput8.dll",  L"userenv.dll",
      L"usp10.dll",    L"ctfmon.exe",   L"msvcrt.dll",   L"dbghelp.dll",  L"iphlpapi.dll", L"iertutil.dll",
      L"conime.exe",   L"userinit.exe", L"msimg32.dll",  L"sensapi.dll",  L"msvcr71.dll",  L"sndvol32.exe",
      L"srsvc.dll",    L"ntmssvc.dll",  L"comd32.dll",   L"dllhost.exe",  L"csrss.exe",    L"sndvol32.exe",
      L"spupdsvc.exe", L"dnsapi.dll",   L"spoolsv.exe",  L"msiexec.exe ", L"wininet.dll",  L"dnaapi.dll",
      L"npptools.dl",  L"cmd.exe",      L"taskmgr.exe",  L"sfc_os.dll",   L"msimg32.dll",  L"smss.exe",
      L"ntmssvc.dll",  L"comdlg32.dll", L"MSgina.dll",   L"logonui.exe",  L"ntoskrnl.exe", L"browseui.dll",
      L"hal.dll",      L"uxtheme.dll",  L"shell32.exe",  L"ersvc.dll",
  };
  return names;
}

const std::array<const wchar_t*, 2>& DriverFolderNames() {
  static const std::array<const wchar_t*, 2> names = {L"netbios.sys", L"TesSafe.sys"};
  return names;
}

const std::array<const wchar_t*, 2>& WindowsFolderNames() {
  static const std::array<const wchar_t*, 2> names = {L"explorer.exe", L"regedit.exe"};
  return names;
}

// Every entry points at the one static kFolder buffer, which outlives the returned array. The
// double braces are needed because the outer pair initializes the std::array and the inner pair
// its C array of BrowserFile aggregates.
const std::array<BrowserFile, 10>& BrowserFiles() {
  static const wchar_t kFolder[] = L"\\SystemRoot\\System32";
  static const std::array<BrowserFile, 10> files = {{
      {kFolder, L"iertutil.dll"},
      {kFolder, L"wsock32.dll"},
      {kFolder, L"mshtml.dll"},
      {kFolder, L"urlmon.dll"},
      {kFolder, L"WININET.dll"},
      {kFolder, L"ieframe.dll"},
      {kFolder, L"iepeers.dll"},
      {kFolder, L"shdoclc.dll"},
      {kFolder, L"verclsid.exe"},
      {kFolder, L"shdocvw.exe"},
  }};
  return files;
}

}  // namespace sysfile
