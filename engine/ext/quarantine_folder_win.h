// The quarantine folder, "<all-users application data>\vplug_quarantine\", and its entries: one folder per
// removal, named by an entry id (engine/ext/entry_id.h). Only Administrators and SYSTEM may open it: the
// folder holds copies of malicious DLLs and the manifests that say what to write back into the registry.
#pragma once

#include <windows.h>

#include <string>

namespace vplug {

constexpr wchar_t kManifestFileName[] = L"manifest.txt";
constexpr wchar_t kCopyFileName[] = L"dll.bin";               // not runnable by its name
constexpr wchar_t kRebootDeleteFileName[] = L"reboot-delete.txt";  // the DLL goes at the next start
constexpr wchar_t kRestoredFileName[] = L"restored.txt";

// The folder's path with a trailing backslash, unchecked (to name it); empty when the all-users folder cannot
// be found.
std::wstring QuarantineFolderPath();

// The folder to read or write entries in: created when missing with a protected DACL (full control for
// Administrators and SYSTEM, inherited by everything below); a link or a folder of another owner in its place
// is moved aside first, so that no planted entry is ever read (support/win/program_folder_win.h).
HRESULT PrepareQuarantineFolder(std::wstring& folder);

// Creates a new entry folder under root; a name that exists (from this or another process) is never reused.
HRESULT CreateEntryFolder(const std::wstring& root, std::wstring& id, std::wstring& folder);

// Removes an entry folder that was being written and the files in it.
void RemoveEntryFolder(const std::wstring& folder);

}  // namespace vplug
