#include "engine/ext/quarantine_folder_win.h"

#include <aclapi.h>

#include <atomic>

#include "engine/ext/entry_id.h"
#include "support/win/folders.h"
#include "support/win/handle.h"
#include "support/win/result.h"

namespace vplug {
namespace {

constexpr DWORD kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// A well-known SID of the NT authority, built in place (nothing to free).
struct NtSid {
  explicit NtSid(DWORD rid0, DWORD rid1 = 0, BYTE count = 1) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    InitializeSid(bytes, &nt, count);
    *GetSidSubAuthority(bytes, 0) = rid0;
    if (count > 1) *GetSidSubAuthority(bytes, 1) = rid1;
  }
  PSID get() { return bytes; }
  alignas(DWORD) BYTE bytes[SECURITY_MAX_SID_SIZE];
};

struct OwnDacl {
  OwnDacl() : admins(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2), system(SECURITY_LOCAL_SYSTEM_RID) {}
  bool Build() {
    return InitializeAcl(acl(), sizeof bytes, ACL_REVISION) &&
           AddAccessAllowedAceEx(acl(), ACL_REVISION, kInherit, FILE_ALL_ACCESS, admins.get()) &&
           AddAccessAllowedAceEx(acl(), ACL_REVISION, kInherit, FILE_ALL_ACCESS, system.get());
  }
  PACL acl() { return reinterpret_cast<PACL>(bytes); }
  NtSid admins, system;
  alignas(DWORD) BYTE bytes[256];
};

bool AceIs(PACL acl, DWORD index, PSID sid) {
  void* raw = nullptr;
  if (!GetAce(acl, index, &raw)) return false;
  auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
  return ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (ace->Header.AceFlags & ~INHERITED_ACE) == kInherit &&
         ace->Mask == FILE_ALL_ACCESS && EqualSid(&ace->SidStart, sid);
}

bool HasOwnDacl(const std::wstring& folder, OwnDacl& own) {
  PACL dacl = nullptr;
  RezIru::LocalMemory sd;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &raw) != ERROR_SUCCESS)
    return false;
  sd.reset(raw);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!dacl || !GetSecurityDescriptorControl(raw, &control, &revision) || !(control & SE_DACL_PROTECTED))
    return false;
  return dacl->AceCount == 2 && AceIs(dacl, 0, own.admins.get()) && AceIs(dacl, 1, own.system.get());
}

}  // namespace

std::wstring QuarantineFolderPath() {
  std::wstring base = RezIru::CommonAppDataFolder();
  return base.empty() ? base : base + L"vplug_quarantine\\";
}

HRESULT PrepareQuarantineFolder(std::wstring& folder) {
  std::wstring path = QuarantineFolderPath();
  if (path.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (!RezIru::CreateFolderPath(path)) return RezIru::LastErrorResult();
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return RezIru::LastErrorResult();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
  OwnDacl own;
  RETURN_LAST_ERROR_IF_FALSE(own.Build());
  if (!HasOwnDacl(path, own)) {
    std::wstring name = path;  // SetNamedSecurityInfoW takes a non-const name
    RETURN_IF_REG_FAILED(SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, own.acl(), nullptr));
  }
  folder = path;
  return S_OK;
}

HRESULT CreateEntryFolder(const std::wstring& root, std::wstring& id, std::wstring& folder) {
  static std::atomic<uint32_t> counter{0};
  SYSTEMTIME now;
  GetSystemTime(&now);
  UtcTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate = MakeEntryId(time, GetCurrentProcessId(), ++counter);
    std::wstring path = root + candidate + L"\\";
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      id = candidate;
      folder = path;
      return S_OK;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return RezIru::LastErrorResult();
  }
  return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

void RemoveEntryFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  RezIru::FindHandle find(FindFirstFileW((folder + L"*").c_str(), &found));
  if (find) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(find.get(), &found));
  }
  find.reset();
  RemoveDirectoryW(folder.c_str());
}

}  // namespace vplug
