#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "support/win/tools_log_win.h"
#include "repair/desktop_items_win.h"
#include "repair/profile_folder.h"

namespace {

struct ShowDesktopFile {
  const wchar_t* name;
  int resource;
};

// XP and Server 2003 use a shell command file, Vista a shell link; later versions have the icon built in.
bool FileForThisWindows(ShowDesktopFile* file) {
  OSVERSIONINFOW v = {sizeof v};
  if (!GetVersionExW(&v)) return false;
  if (v.dwMajorVersion == 5) {
    *file = {L"显示桌面.scf", kShowDesktopScfResource};
    return true;
  }
  if (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) {
    *file = {L"Shows Desktop.lnk", kShowDesktopLnkResource};
    return true;
  }
  return false;
}

const wchar_t kQuickLaunch[] = L"Microsoft\\Internet Explorer\\Quick Launch";

// The user's application-data folder; empty when Windows has none (SHGetFolderPath checks that it exists).
std::wstring AppDataFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) return std::wstring();
  return appData;
}

}  // namespace

BOOL CDisplayDesktopIcon::Check() {
  ShowDesktopFile file;
  if (!FileForThisWindows(&file)) return FALSE;
  std::wstring appData = AppDataFolder();
  return !appData.empty() && !PathFileExistsW((appData + L"\\" + kQuickLaunch + L"\\" + file.name).c_str());
}

BOOL CDisplayDesktopIcon::Fix() {
  ShowDesktopFile file;
  if (!FileForThisWindows(&file)) return FALSE;
  // A new profile has no Quick Launch folder, and malware deletes it with the icon.
  std::wstring appData = AppDataFolder();
  if (!CreateFolderBelow(appData, kQuickLaunch)) return FALSE;
  std::wstring path = appData + L"\\" + kQuickLaunch + L"\\" + file.name;
  BOOL ok = WriteResourceFile(file.resource, path.c_str());
  std::wstring line = path + L"\r\n";
  AppendToolsLogWide(line.data(), line.size());
  return ok;
}
