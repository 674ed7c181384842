/*
 * Builds discretionary access lists as raw bytes and applies them to files. BuildAccessList makes
 * each entry's well-known SID, sizes the ACL from them, then adds allow or deny entries in input
 * order. BuildFileAccessList reduces two masks to at most two Everyone entries. SetFileAccess
 * writes that list over a file's present one.
 */
#include "support/file_access_win.h"

#include <aclapi.h>

#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace RezIru {
namespace {

// A well-known SID in a buffer of the largest SID size.
struct SidBuffer {
  // SECURITY_MAX_SID_SIZE holds any SID, so either well-known form fits without a separate
  // allocation.
  BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
  PSID sid() { return bytes; }
};

// Everyone is the world authority with one subauthority; the other trustee is the builtin Users
// alias under the NT authority, with two subauthorities.
HRESULT MakeSid(Trustee trustee, SidBuffer* out) {
  if (trustee == Trustee::Everyone) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    RETURN_LAST_ERROR_IF_FALSE(InitializeSid(out->sid(), &world, 1));
    *GetSidSubAuthority(out->sid(), 0) = SECURITY_WORLD_RID;
  } else {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    RETURN_LAST_ERROR_IF_FALSE(InitializeSid(out->sid(), &nt, 2));
    *GetSidSubAuthority(out->sid(), 0) = SECURITY_BUILTIN_DOMAIN_RID;
    *GetSidSubAuthority(out->sid(), 1) = DOMAIN_ALIAS_RID_USERS;
  }
  return S_OK;
}

}  // namespace

HRESULT BuildAccessList(const AccessEntry* entries, size_t count, std::vector<BYTE>* acl) {
  std::vector<SidBuffer> sids(count);
  DWORD length = sizeof(ACL);
  for (size_t i = 0; i < count; ++i) {
    RETURN_IF_FAILED(MakeSid(entries[i].trustee, &sids[i]));
    // The entry's header and mask; its SidStart DWORD is counted in the SID's own length.
    length += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids[i].sid());
  }
  std::vector<BYTE> bytes(length);
  PACL list = reinterpret_cast<PACL>(bytes.data());
  RETURN_LAST_ERROR_IF_FALSE(InitializeAcl(list, length, ACL_REVISION));
  for (size_t i = 0; i < count; ++i) {
    const AccessEntry& e = entries[i];
    RETURN_LAST_ERROR_IF_FALSE(
        e.allow ? AddAccessAllowedAceEx(list, ACL_REVISION, e.inheritFlags, e.mask, sids[i].sid())
                : AddAccessDeniedAceEx(list, ACL_REVISION, e.inheritFlags, e.mask, sids[i].sid()));
  }
  // The output changes only after every entry has been added, so any earlier failure leaves acl as
  // it was.
  acl->swap(bytes);
  return S_OK;
}

HRESULT BuildFileAccessList(DWORD allowMask, DWORD denyMask, std::vector<BYTE>* acl) {
  AccessEntry entries[2];
  size_t count = 0;
  // When both masks are 0, count stays 0 and the result is an ACL with no entries.
  if (allowMask) entries[count++] = {true, Trustee::Everyone, allowMask, 0};
  if (denyMask) entries[count++] = {false, Trustee::Everyone, denyMask, 0};
  return BuildAccessList(entries, count, acl);
}

HRESULT SetFileAccess(const wchar_t* path, DWORD allowMask, DWORD denyMask) {
  // The present list is read first: a file whose list cannot be read is left alone.
  PACL present = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD err = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &present,
                                    nullptr, &descriptor);
  // The descriptor is owned before the error check so it is freed on every path; present points
  // into it and is not used afterwards.
  LocalMemory descriptorOwner(descriptor);
  if (err != ERROR_SUCCESS) return Win32Result(static_cast<LONG>(err));

  std::vector<BYTE> acl;
  RETURN_IF_FAILED(BuildFileAccessList(allowMask, denyMask, &acl));
  err = SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, reinterpret_cast<PACL>(acl.data()), nullptr);
  return Win32Result(static_cast<LONG>(err));
}

}  // namespace RezIru
