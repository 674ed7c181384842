// Repair items for the desktop and Explorer: the "New" menu of the folder background, the Show Desktop
// quick-launch icon, the Internet Explorer and Recycle Bin desktop icons, and the blue shadow behind icon
// captions (Active Desktop). Each only looks at and changes the system; the repair sequence logs and asks.
#pragma once

#include "repair/module_kill_client_win.h"

class CFixNewFloder : public IModuleKillClientNull {
public:
  BOOL QuickCheck() override { return Check(); }
  BOOL Check() override;
  BOOL Fix() override;
};

class CDisplayDesktopIcon : public IModuleKillClientNull {
public:
  BOOL QuickCheck() override { return Check(); }
  BOOL Check() override;
  BOOL Fix() override;
};

class CShowIEIcon : public IModuleKillClientNull {
public:
  BOOL QuickCheck() override { return Check(); }
  BOOL Check() override;
  BOOL Fix() override;
};

class CShowRecycleBinIcon : public IModuleKillClientNull {
public:
  BOOL QuickCheck() override { return Check(); }
  BOOL Check() override;
  BOOL Fix() override;
};

class CKillActiveDesktop : public IModuleKillClientNull {
public:
  BOOL QuickCheck() override { return Check(); }
  BOOL Check() override;
  BOOL Fix() override;
};

// Resources of type "bin" carried by the program and written out unchanged.
constexpr int kShowDesktopScfResource = 237;  // "显示桌面.scf"
constexpr int kShowDesktopLnkResource = 238;  // "Shows Desktop.lnk"

// Writes the program's "bin" resource to a new file; removes a partly written file. Returns the real result.
BOOL WriteResourceFile(int resourceId, const wchar_t* path);
