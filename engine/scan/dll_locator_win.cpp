/*
 * Turns a registered server string into a LocatedDll for one registry view. The constructor reads
 * the Windows, system and SysWOW64 folder names once. Locate extracts and expands the path, then
 * branches on its form, and passes relative names to FindRelative, which tries the view's system
 * folder and then the Windows folder. The folder names never change after construction.
 */
#include "engine/scan/dll_locator_win.h"

#include "engine/scan/fs_redirection_win.h"
#include "engine/scan/server_path.h"
#include "engine/scan/system_folder.h"
#include "support/path_win.h"
#include "support/wow64_win.h"

namespace vplug {
namespace {

using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);  // GetSystemDirectoryW and its kind

std::wstring Folder(FolderQuery query) {
  wchar_t buffer[MAX_PATH + 1] = {};
  UINT length = query ? query(buffer, MAX_PATH + 1) : 0;
  // Zero means the query failed or the function is missing. A length above MAX_PATH means the name
  // did not fit the buffer, so the text is dropped.
  if (length == 0 || length > MAX_PATH) return {};
  std::wstring folder(buffer, length);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

// A 32-bit engine on 64-bit Windows reads the 64-bit view; only then does the 64-bit System32 need the
// redirection turned off.
bool NeedsNoRedirection(View view) { return sizeof(void*) == 4 && RezIru::g_isWow64 && view == View::k64; }

bool IsFile(const std::wstring& path, bool noRedirection) {
  FsRedirectionOff redirection(noRedirection);
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

DllLocator::DllLocator() : m_windows(Folder(GetSystemWindowsDirectoryW)), m_system(Folder(GetSystemDirectoryW)) {
  if (RezIru::g_isWow64) {
    // Present in every kernel32 that can be 64-bit; looked up so that the engine still loads where it is not.
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    auto query = reinterpret_cast<FolderQuery>(
        reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "GetSystemWow64DirectoryW") : nullptr));
    m_sysWow64 = Folder(query);
    // Fallback when the function is missing or fails: "C:\\Windows" gives "C:\\Windows\\SysWOW64".
    if (m_sysWow64.empty() && !m_windows.empty()) m_sysWow64 = m_windows + L"\\SysWOW64";
  }
}

bool DllLocator::FindRelative(const std::wstring& relative, View view, LocatedDll* out) const {
  // The 32-bit view searches SysWOW64 and the other views System32. An empty folder name is
  // skipped, leaving only the Windows folder.
  const std::wstring& system = view == View::k32 ? m_sysWow64 : m_system;
  for (const std::wstring* folder : {&system, &m_windows}) {
    if (folder->empty()) continue;
    std::wstring candidate = *folder;
    RezIru::AppendPath(candidate, relative.c_str());
    if (FAILED(RezIru::GetFullPath(candidate))) continue;  // folds ".\" and "..\"
    bool noRedirection = NeedsNoRedirection(view);
    if (!IsFile(candidate, noRedirection)) continue;
    out->dllPath = candidate;
    out->openable = true;
    out->noRedirection = noRedirection;
    return true;
  }
  return false;
}

LocatedDll DllLocator::Locate(const std::wstring& registered, View view) const {
  LocatedDll located;
  std::wstring path = ExtractServerPath(registered.data(), registered.size());
  if (path.find(L'%') != std::wstring::npos) RezIru::ExpandEnvironment(path);  // unchanged when it fails
  PathForm form = ClassifyPath(path);
  switch (form) {
    case PathForm::kEmpty:
      return located;
    case PathForm::kRelative:
      if (FindRelative(path, view, &located)) return located;
      // Found in neither folder: it is reported as written, relative and not openable, so it is
      // never read.
      located.dllPath = path;
      return located;
    case PathForm::kDrive:
      RezIru::GetFullPath(path);  // folds ".\" and "..\"; unchanged when it fails
      break;
    case PathForm::kUnc:
    case PathForm::kLongDrive:
      break;
    // These forms are reported as written and left unopenable.
    case PathForm::kDriveRelative:
    case PathForm::kRooted:
    case PathForm::kDevice:
      located.dllPath = path;
      return located;
  }
  // Only drive, UNC and long-drive paths reach here. In the 32-bit view the system folder is
  // mapped to SysWOW64 against this machine's Windows folder.
  if (view == View::k32) RedirectSystemFolder(path, m_windows, L"SysWOW64");
  located.dllPath = path;
  located.openable = true;
  located.noRedirection = NeedsNoRedirection(view);
  return located;
}

}  // namespace vplug
