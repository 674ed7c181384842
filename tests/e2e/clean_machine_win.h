// A machine on which a first-aid pass finds nothing: what a freshly made Wine prefix lacks compared with an
// untouched Windows installation, put in place for one test and taken back when it ends.
//
// Measured in a new 64-bit prefix (XP, Chinese): an offline pass with no plug-ins repairs the "New" menu on its
// own and asks about the Show Desktop item and the Internet Explorer desktop icon, because
//   - HKCR\Directory\Background\shellex\ContextMenuHandlers\New is missing: Windows registers the "New" menu
//     handler {D969A300-E7FF-11d0-A93B-00A0C90F2719} there;
//   - the Quick Launch folder and its Show Desktop item are missing: XP and Server 2003 ship
//     "%APPDATA%\Microsoft\Internet Explorer\Quick Launch\显示桌面.scf" (a Chinese system's name for it);
//   - HKCU\...\Explorer\HideDesktopIcons is missing: once the desktop has been shown, Windows holds 0 (shown)
//     for the Internet Explorer icon {871C5380-...} under both ClassicStartMenu and NewStartPanel.
// Already as on Windows in a new prefix, and only made sure of here, since a test before this one may have
// changed them: no policy value is 1, the Recycle Bin's desktop name-space key exists (Wine names it "Trash"),
// Explorer\Advanced has no ListviewShadow 0 (the key is missing; 1 is written), Active Desktop's GeneralFlags is
// not 2 (the key is missing).
// Nothing at all is needed for the rest: a new prefix registers no browser plug-in in any place the engine
// scans (helper objects, toolbars, extensions, search and execute hooks, ActiveX distribution units), so the
// real engine reports nothing either; the services are started as they are, a new prefix has no Winsock
// catalog in the registry (nothing for the LSP check to find), and Wine's \\.\PhysicalDrive0 reads no bytes
// (nothing for the boot-record check to find).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repair/tests/registry_guard_win.h"

namespace test {

class CleanMachine {
public:
  CleanMachine() = default;
  ~CleanMachine();  // takes back every key, value, file and folder that Prepare changed or made
  CleanMachine(const CleanMachine&) = delete;
  CleanMachine& operator=(const CleanMachine&) = delete;

  // Puts the machine in the clean state; a failure names what could not be prepared.
  ::testing::AssertionResult Prepare();

private:
  ::testing::AssertionResult PrepareQuickLaunch();

  RegistryGuard m_registry;
  std::vector<std::wstring> m_madeFolders;  // outermost first
  std::wstring m_madeFile;
};

}  // namespace test
