// Copies of the system files the repair replaces, kept so that each one can be put back.
//
// A file's copy lies in "<all-users application data>\vorna_systemfile_back\" + the file's folder with every ':'
// removed + "\" (C:\WINDOWS\system32\wininet.dll -> ...\vorna_systemfile_back\C\WINDOWS\system32\wininet.dll).
// Every level is made and checked by the program-folder rules (support/win/program_folder_win.h): owned by
// Administrators or SYSTEM, readable by them alone, never a link.
//
// A backup is never overwritten: when the name holds other bytes, the copy goes to "<name>.1", "<name>.2", ... (the
// first free number) and the earlier copies stay; a copy with equal bytes already there (under the name or any
// numbered one) counts as done and adds nothing.
//
// Every new copy adds one line to the journal "vorna_systemfile_back\journal.txt", UTF-8, lines ended by CR LF:
//   <local time "YYYY-MM-DD hh:mm:ss"> TAB <original path> TAB <backup path> TAB <MD5, 32 lower-case hex digits>
// A Windows path cannot hold a tab or a line end, so a reader splits each line at its three tabs. Other repairs
// add their lines in the same form.
#pragma once

#include <windows.h>

#include <string>

namespace sysfile {

constexpr wchar_t kBackupJournalName[] = L"journal.txt";

// Where the backup tree lies: the all-users application data (the product's), or a test's folder (with its
// trailing backslash).
struct BackupSeams {
  std::wstring dataFolder;  // empty: CSIDL_COMMON_APPDATA
};

// S_OK: the file's bytes are in the backup tree (*backupPath names the copy: new, or equal bytes found there);
// S_FALSE: there is no such file, so nothing needs a backup; a failure when a folder cannot be made or trusted
// (a link: kLinkInPlace), the file cannot be read or copied, or the journal line cannot be written (the new
// copy is removed again then).
HRESULT BackupSystemFile(const std::wstring& path, const BackupSeams& seams, std::wstring* backupPath = nullptr);
HRESULT BackupSystemFile(const std::wstring& path);

// Bytes that are not a file of their own (saved registry values) kept the same way: the copy lies in the tree at
// the folder levels of origin + copyName (origin HKEY_CURRENT_USER\Keyboard Layout\Preload with Preload.reg ->
// vorna_systemfile_back\HKEY_CURRENT_USER\Keyboard Layout\Preload.reg), numbered and journalled as above with
// origin as the original path. E_INVALIDARG for an origin without a folder or a copyName holding a backslash,
// '/' or ':'; otherwise the failures of BackupSystemFile.
HRESULT BackupBytes(const std::wstring& origin, const std::wstring& copyName, const void* bytes, size_t length,
                    const BackupSeams& seams, std::wstring* backupPath = nullptr);

}  // namespace sysfile
