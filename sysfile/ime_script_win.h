// The input-method registry script imported silently by the system's registry editor: written under a name of
// its own into a folder only administrators can write, imported, awaited and removed again, so that nobody can
// put another script in its place between the write and the import.
#pragma once

#include <windows.h>

#include <string>

namespace sysfile {

constexpr DWORD kImportWaitMs = 60000;
constexpr wchar_t kScriptFolderName[] = L"vorna_imefix";

// The script resource of the running program (232 of type "bin"); empty when it has none.
std::string EmbeddedImeScript();

// Writes bytes to "<dataFolder>vorna_imefix\IMEFIX-<unique>.REG" (dataFolder empty: the all-users application
// data), runs "<windowsFolder>\regedit.exe /s <script>" hidden and waits up to waitMs. S_OK when regedit exited
// with 0; HRESULT_FROM_WIN32(WAIT_TIMEOUT) (regedit ended) or E_FAIL for another exit code; the failures of the
// folder, the file or the start otherwise. The script is deleted in every case.
HRESULT ImportRegistryScript(const std::string& bytes, const std::wstring& windowsFolder,
                             const std::wstring& dataFolder, DWORD waitMs = kImportWaitMs);

}  // namespace sysfile
