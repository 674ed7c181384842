// The recycle folder, its names and the sibling stage name.
#include "sysfile/recycle_win.h"

#include <objbase.h>

#include <algorithm>
#include <cwchar>

#include "support/digest/md5.h"
#include "support/file_access_win.h"
#include "support/path_forms.h"
#include "support/win/folder_security_win.h"
#include "support/win/result_win.h"

namespace sysfile {
namespace {

constexpr wchar_t kRecycleFolderName[] = L"VlqaRecycle";
constexpr size_t kRecycleStemCount = 16;
constexpr size_t kStageCutCount = 220;

// Any user may create a folder at a volume's root, so the folder is handed to Administrators and SYSTEM on every
// use: a list that lets no one else add, read or change what lies in it. Where the file system keeps no owners
// (Wine, FAT) there is nothing to set.
void ProtectRecycleFolder(std::wstring root, const std::wstring& folder) {
  if (root.back() != L'\\') root += L'\\';
  RezIru::CNamedObjectSecurity& security = RezIru::FileSystemSecurity();
  if (!security.KeepsOwners(root)) return;
  RezIru::CFolderDescriptor own(RezIru::FolderReaders::kNobody, SE_FILE_OBJECT);
  if (own.IsValid()) security.Write(folder, own.Owner(), own.Dacl());
}

}  // namespace

std::wstring RecycleFolder(const std::wstring& path, const ReplaceSeams& seams) {
  std::wstring root = path;
  if (!RezIru::StripToRoot(root)) return std::wstring();
  std::wstring folder = root;
  RezIru::AppendPath(folder, kRecycleFolderName);
  DWORD attributes = seams.files->GetFileAttributes(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!seams.files->CreateDirectory(folder.c_str())) return std::wstring();
    seams.files->SetFileAttributes(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);  // cosmetic: a failure changes nothing
    attributes = FILE_ATTRIBUTE_DIRECTORY;
  }
  // A link would send what we move away to wherever its maker chose.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::wstring();
  }
  ProtectRecycleFolder(root, folder);
  return folder;
}

std::wstring RecycleName(const std::wstring& recycleFolder, const std::wstring& path) {
  GUID guid = {};
  if (FAILED(CoCreateGuid(&guid))) return std::wstring();
  wchar_t digits[33];
  _snwprintf(digits, 33, L"%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<unsigned long>(guid.Data1),
             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
             guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  digits[32] = L'\0';
  std::wstring stem = RezIru::FindFileName(path.c_str());
  if (stem.size() > kRecycleStemCount) stem.resize(kRecycleStemCount);
  std::wstring name = recycleFolder;
  RezIru::AppendPath(name, (stem + digits).c_str());
  return name;
}

std::wstring StageName(const std::wstring& path) {
  // The digest of the whole path keeps names of long paths apart once they are cut; only the file-name part is
  // cut, so that the stage stays in the target's folder and its move onto the target is a rename.
  const std::string md5 = RezIru::Md5Hex(RezIru::Md5Of(path.data(), path.size() * sizeof(wchar_t)));
  const size_t folderCount = static_cast<size_t>(RezIru::FindFileName(path.c_str()) - path.c_str());
  std::wstring stage = path.substr(0, std::max(folderCount, std::min(path.size(), kStageCutCount)));
  stage += L'.';
  stage.append(md5.begin(), md5.end());
  return stage;
}

HRESULT MoveToRecycle(const std::wstring& path, const ReplaceSeams& seams, std::wstring* recycled) {
  const std::wstring folder = RecycleFolder(path, seams);
  if (folder.empty()) return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
  const std::wstring name = RecycleName(folder, path);
  if (name.empty()) return E_FAIL;
  if (!seams.files->MoveFileEx(path.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return RezIru::LastErrorResult();
  }
  *recycled = name;
  return S_OK;
}

void LockRecycled(const std::wstring& recycled) {
  // On the file, not the folder: a folder list that let everyone read would let no one add to it.
  RezIru::SetFileAccess(recycled.c_str(), kRecycledAllow, kRecycledDeny);
}

}  // namespace sysfile
