// The program's folders under the all-users application data, made and opened in one way. Any user may create
// folders there, so a name that exists proves nothing: a folder is used only when it is a plain folder owned by
// Administrators or SYSTEM. A link (junction, symbolic link) or a folder of another owner is moved aside to a
// unique name and a fresh folder is made; when that is not possible the open fails and nothing is written.
#pragma once

#include <windows.h>

#include <string>

#include "support/win/folder_security_win.h"

namespace RezIru {

enum class ProgramFolder {
  kToolsLog,    // "vornaTools": Tools.log, readable by Users (the finish dialog's link opens it)
  kBackup,      // "vorna_systemfile_back": copies of what repairs replace or remove
  kQuarantine,  // "vplug_quarantine": the plug-in engine's quarantine
  kGameLists,   // "vorna_gamefix": the online-game repair's downloaded lists while they are checked
};

// The folder's name and who may read it besides Administrators and SYSTEM.
const wchar_t* ProgramFolderName(ProgramFolder folder);
FolderReaders ProgramFolderReaders(ProgramFolder folder);

// The failure when the folder's name holds a link that cannot be moved aside without touching what it points
// to (ERROR_STOPPED_ON_SYMLINK, which mingw's headers lack).
constexpr HRESULT kLinkInPlace = HRESULT_FROM_WIN32(681);

// "<all-users application data>\<name>\" with its trailing backslash, made or checked as above. Fails with
// ERROR_PATH_NOT_FOUND when the all-users folder is unknown, ERROR_DIRECTORY when a plain file holds the name
// (it is left alone), kLinkInPlace, or the error of the move or of the creation; folder is untouched then.
HRESULT OpenProgramFolder(ProgramFolder which, std::wstring& folder);

// The same under a given parent (with its trailing backslash) and through a given security seam.
HRESULT OpenProgramFolder(const std::wstring& parent, ProgramFolder which, IFolderSecurity& security,
                          std::wstring& folder);

// "<parent><name>\" made or checked by the same rules, for folders that are not in the list above (one level:
// a name that is empty, "." or "..", or holds '\\', '/' or ':' is refused with E_INVALIDARG).
HRESULT OpenTrustedFolder(const std::wstring& parent, const std::wstring& name, FolderReaders readers,
                          IFolderSecurity& security, std::wstring& folder);

// A path of folders below the all-users application data ("Lib\\sfm3kb\\fileskb\\"), each level made or
// checked by the same rules in turn, readable by nobody else: a link or a foreign folder anywhere on the way
// is never walked through. The first level's failure ends the walk; folder then stays untouched.
HRESULT OpenProgramFolderPath(const std::wstring& relative, std::wstring& folder);
HRESULT OpenProgramFolderPath(const std::wstring& parent, const std::wstring& relative, IFolderSecurity& security,
                              std::wstring& folder);

}  // namespace RezIru
