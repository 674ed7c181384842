#include "support/win/program_folder_win.h"

#include <cwchar>

#include "support/win/folders_win.h"
#include "support/win/result_win.h"

namespace RezIru {
namespace {

// A name beside the folder that nothing uses: "<name>.untrusted-<local time>-<process>-<counter>".
std::wstring AsideName(const std::wstring& path) {
  static volatile LONG counter = 0;
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t tail[96];
  _snwprintf(tail, 95, L".untrusted-%04u%02u%02u-%02u%02u%02u-%lu-%ld", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, GetCurrentProcessId(), InterlockedIncrement(&counter));
  tail[95] = L'\0';
  return path + tail;
}

// Whether the platform, asked to open the link itself, does (Windows); Wine 8 follows a symbolic link even
// then, and would rename or remove what it points to instead of the link.
bool OpensLinkItself(const std::wstring& path) {
  FileHandle link(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  return link && GetFileInformationByHandle(link.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

HRESULT MoveAside(const std::wstring& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (MoveFileExW(path.c_str(), AsideName(path).c_str(), 0)) return S_OK;
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return LastErrorResult();
  }
  return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

enum class Verdict { kUse, kMoveAside };

// One folder name: nothing that climbs out of the parent or names another place.
bool IsOneLevel(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"\\/:") == std::wstring::npos;
}

// Decides about what holds the folder's name; a DACL other than ours on a trusted folder is replaced.
HRESULT Judge(const std::wstring& path, DWORD attributes, CFolderDescriptor& own, IFolderSecurity& security,
              bool keepsOwners, Verdict& verdict) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!OpensLinkItself(path)) return kLinkInPlace;
    verdict = Verdict::kMoveAside;
    return S_OK;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
  verdict = Verdict::kUse;
  if (!keepsOwners) return S_OK;
  LocalMemory descriptor;
  // An owner we cannot even read (a DACL that shuts Administrators out) is not ours.
  if (FAILED(security.Read(path, descriptor)) || !HasTrustedOwner(descriptor.get())) {
    verdict = Verdict::kMoveAside;
    return S_OK;
  }
  if (own.SameDacl(descriptor.get())) return S_OK;
  return security.Write(path, own.Owner(), own.Dacl());
}

}  // namespace

const wchar_t* ProgramFolderName(ProgramFolder folder) {
  switch (folder) {
    case ProgramFolder::kToolsLog: return L"vornaTools";
    case ProgramFolder::kBackup: return L"vorna_systemfile_back";
    case ProgramFolder::kQuarantine: return L"vplug_quarantine";
    case ProgramFolder::kGameLists: return L"vorna_gamefix";
  }
  return L"";
}

FolderReaders ProgramFolderReaders(ProgramFolder folder) {
  return folder == ProgramFolder::kToolsLog ? FolderReaders::kUsers : FolderReaders::kNobody;
}

HRESULT OpenTrustedFolder(const std::wstring& parent, const std::wstring& name, FolderReaders readers,
                          IFolderSecurity& security, std::wstring& folder) {
  if (parent.empty() || parent.back() != L'\\') return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (!IsOneLevel(name)) return E_INVALIDARG;
  CFolderDescriptor own(readers, SE_FILE_OBJECT);
  if (!own.IsValid()) return LastErrorResult();
  const std::wstring path = parent + name;
  const bool keepsOwners = security.KeepsOwners(parent);
  // A few rounds: whoever planted the folder may plant it again between the move and the creation.
  for (int round = 0; round < 3; ++round) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD err = GetLastError();
      if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return LastErrorResult();
      HRESULT hr = security.CreateFolder(path, own.Descriptor());
      if (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) continue;
      RETURN_IF_FAILED(hr);
      folder = path + L"\\";
      return S_OK;
    }
    Verdict verdict = Verdict::kUse;
    RETURN_IF_FAILED(Judge(path, attributes, own, security, keepsOwners, verdict));
    if (verdict == Verdict::kUse) {
      folder = path + L"\\";
      return S_OK;
    }
    RETURN_IF_FAILED(MoveAside(path));
  }
  return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

HRESULT OpenProgramFolder(const std::wstring& parent, ProgramFolder which, IFolderSecurity& security,
                          std::wstring& folder) {
  return OpenTrustedFolder(parent, ProgramFolderName(which), ProgramFolderReaders(which), security, folder);
}

HRESULT OpenProgramFolderPath(const std::wstring& parent, const std::wstring& relative, IFolderSecurity& security,
                              std::wstring& folder) {
  std::wstring current = parent;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find(L'\\', start);
    if (end == std::wstring::npos) end = relative.size();
    std::wstring next;
    RETURN_IF_FAILED(OpenTrustedFolder(current, relative.substr(start, end - start), FolderReaders::kNobody,
                                       security, next));
    current = next;
    start = end + 1;
  }
  if (current == parent) return E_INVALIDARG;  // nothing below the parent was named
  folder = current;
  return S_OK;
}

HRESULT OpenProgramFolderPath(const std::wstring& relative, std::wstring& folder) {
  return OpenProgramFolderPath(CommonAppDataFolder(), relative, FileSystemSecurity(), folder);
}

HRESULT OpenProgramFolder(ProgramFolder which, std::wstring& folder) {
  return OpenProgramFolder(CommonAppDataFolder(), which, FileSystemSecurity(), folder);
}

}  // namespace RezIru
