/*
 * Builds the Administrators-plus-SYSTEM DACL in fixed buffers, compares an object's DACL with it,
 * and writes it by object name. ApplyAdminOnlyDacl checks first and writes only when the check
 * fails. The PROTECTED flag on the write drops any inherited ACEs.
 */
#include "engine/ext/admin_only_dacl_win.h"

#include "support/win/handle.h"
#include "support/win/result.h"

namespace vplug {
namespace {

// Every ACE carries exactly these flags, and AceIs requires this exact value.
constexpr BYTE kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// A well-known SID of the NT authority, built in place (nothing to free).
struct NtSid {
  NtSid(BYTE count, DWORD rid0, DWORD rid1) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    // count is the number of sub-authorities: 2 for Administrators (built-in domain, admins alias)
    // and 1 for SYSTEM.
    InitializeSid(bytes, &nt, count);
    *GetSidSubAuthority(bytes, 0) = rid0;
    if (count > 1) *GetSidSubAuthority(bytes, 1) = rid1;
  }
  PSID get() { return bytes; }
  alignas(DWORD) BYTE bytes[SECURITY_MAX_SID_SIZE];
};

struct AdminOnlyDacl {
  explicit AdminOnlyDacl(SE_OBJECT_TYPE type)
      : mask(FullControlOf(type)),
        admins(2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS),
        system(1, SECURITY_LOCAL_SYSTEM_RID, 0) {}

  bool Build() {
    // Any failing step returns false and leaves the last error for RETURN_LAST_ERROR_IF_FALSE.
    return InitializeAcl(acl(), sizeof bytes, ACL_REVISION) &&
           AddAccessAllowedAceEx(acl(), ACL_REVISION, kInherit, mask, admins.get()) &&
           AddAccessAllowedAceEx(acl(), ACL_REVISION, kInherit, mask, system.get());
  }
  PACL acl() { return reinterpret_cast<PACL>(bytes); }

  bool AceIs(PACL dacl, DWORD index, PSID sid) const {
    void* raw = nullptr;
    if (!GetAce(dacl, index, &raw)) return false;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    // An ACE with extra flags or a different mask does not match, even if it grants the same
    // access.
    return ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && ace->Header.AceFlags == kInherit &&
           ace->Mask == mask && EqualSid(&ace->SidStart, sid);
  }

  DWORD mask;
  NtSid admins, system;
  alignas(DWORD) BYTE bytes[256];
};

}  // namespace

DWORD FullControlOf(SE_OBJECT_TYPE type) { return type == SE_REGISTRY_KEY ? KEY_ALL_ACCESS : FILE_ALL_ACCESS; }

bool HasAdminOnlyDacl(const std::wstring& name, SE_OBJECT_TYPE type) {
  AdminOnlyDacl own(type);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &raw) != ERROR_SUCCESS)
    return false;
  // dacl points into this descriptor, so it must live until the check ends.
  RezIru::LocalMemory sd(raw);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!dacl || !GetSecurityDescriptorControl(raw, &control, &revision) || !(control & SE_DACL_PROTECTED))
    return false;
  // The order matters: Administrators first, then SYSTEM, as Build adds them.
  return dacl->AceCount == 2 && own.AceIs(dacl, 0, own.admins.get()) && own.AceIs(dacl, 1, own.system.get());
}

HRESULT ApplyAdminOnlyDacl(const std::wstring& name, SE_OBJECT_TYPE type) {
  // When the object already has the DACL, nothing is written.
  if (HasAdminOnlyDacl(name, type)) return S_OK;
  AdminOnlyDacl own(type);
  RETURN_LAST_ERROR_IF_FALSE(own.Build());
  std::wstring writable = name;  // SetNamedSecurityInfoW takes a non-const name
  return RezIru::Win32Result(SetNamedSecurityInfoW(&writable[0], type,
                                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                   nullptr, nullptr, own.acl(), nullptr));
}

}  // namespace vplug
