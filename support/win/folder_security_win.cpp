/*
 * Builds the fixed security descriptor of a program folder and compares existing descriptors with
 * it. It also carries the platform's IFolderSecurity, which reads, writes and creates named
 * objects. CFolderDescriptor puts its SIDs, ACL and descriptor in its own buffers, so nothing
 * needs freeing. CNamedObjectSecurity checks whether the file system keeps owners by creating a
 * probe folder, and it caches the answer for the last parent it asked about. One such object
 * serves the whole process.
 */
#include "support/win/folder_security_win.h"

#include "support/win/result_win.h"
#include "support/win/section_lock_win.h"

namespace RezIru {
namespace {

constexpr BYTE kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// A well-known SID of the NT authority, built in place (nothing to free).
bool InitNtSid(BYTE* bytes, BYTE count, DWORD rid0, DWORD rid1) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (!InitializeSid(bytes, &nt, count)) return false;
  *GetSidSubAuthority(bytes, 0) = rid0;
  if (count > 1) *GetSidSubAuthority(bytes, 1) = rid1;
  return true;
}

// Builds the expected SID on the stack and compares it; a null or invalid sid gives false.
bool IsWellKnown(PSID sid, BYTE count, DWORD rid0, DWORD rid1) {
  alignas(DWORD) BYTE known[SECURITY_MAX_SID_SIZE];
  return sid && IsValidSid(sid) && InitNtSid(known, count, rid0, rid1) && EqualSid(sid, known);
}

// Requires an exact match: an allow ACE with exactly the inherit flags, the mask and the SID. Any
// extra flag, such as INHERITED_ACE, makes it fail.
bool AceIs(PACL dacl, DWORD index, DWORD mask, PSID sid) {
  void* raw = nullptr;
  if (!GetAce(dacl, index, &raw)) return false;
  auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
  return ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && ace->Header.AceFlags == kInherit && ace->Mask == mask &&
         EqualSid(&ace->SidStart, sid);
}

// Creates a scratch folder with an owner of our choosing and reads the owner back: the file system keeps
// owners when it is the one we gave. Any doubt (the name taken, a read that fails) counts as keeping them, so
// that the owner rules stay in force.
bool ProbeKeepsOwners(CNamedObjectSecurity& security, const std::wstring& parent) {
  // Owner is Administrators; if this descriptor can't be built, the answer is "keeps owners".
  CFolderDescriptor own(FolderReaders::kNobody, SE_FILE_OBJECT);
  if (!own.IsValid()) return true;
  static volatile LONG counter = 0;
  // The process id, tick count and counter make clashes with other probes unlikely; a clash only
  // makes the creation fail, which gives true.
  std::wstring probe = parent + L"vorna-owner-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(InterlockedIncrement(&counter));
  if (FAILED(security.CreateFolder(probe, own.Descriptor()))) return true;
  LocalMemory read;
  bool kept = true;
  if (SUCCEEDED(security.Read(probe, read))) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    kept = GetSecurityDescriptorOwner(read.get(), &owner, &defaulted) && owner && IsValidSid(owner) &&
           EqualSid(owner, own.Owner());
  }
  // The probe is removed whatever the answer was.
  RemoveDirectoryW(probe.c_str());
  return kept;
}

}  // namespace

DWORD FullControlOf(SE_OBJECT_TYPE type) { return type == SE_REGISTRY_KEY ? KEY_ALL_ACCESS : FILE_ALL_ACCESS; }

DWORD ReadAccessOf(SE_OBJECT_TYPE type) {
  return type == SE_REGISTRY_KEY ? KEY_READ : FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
}

CFolderDescriptor::CFolderDescriptor(FolderReaders readers, SE_OBJECT_TYPE type) {
  const DWORD full = FullControlOf(type);
  // Administrators and SYSTEM always get an ACE, and Users a third one when asked.
  m_aceCount = readers == FolderReaders::kUsers ? 3 : 2;
  // The chain stops at the first failed step and leaves m_valid false. All three SIDs are built
  // even for kNobody, because SameDacl indexes them.
  m_valid = InitNtSid(m_admins, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS) &&
            InitNtSid(m_system, 1, SECURITY_LOCAL_SYSTEM_RID, 0) &&
            InitNtSid(m_users, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS) &&
            InitializeAcl(Dacl(), sizeof m_acl, ACL_REVISION) &&
            AddAccessAllowedAceEx(Dacl(), ACL_REVISION, kInherit, full, m_admins) &&
            AddAccessAllowedAceEx(Dacl(), ACL_REVISION, kInherit, full, m_system) &&
            (m_aceCount == 2 || AddAccessAllowedAceEx(Dacl(), ACL_REVISION, kInherit, ReadAccessOf(type), m_users)) &&
            InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            SetSecurityDescriptorOwner(&m_descriptor, m_admins, FALSE) &&
            SetSecurityDescriptorDacl(&m_descriptor, TRUE, Dacl(), FALSE) &&
            SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

bool CFolderDescriptor::SameDacl(PSECURITY_DESCRIPTOR descriptor) const {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  // An unprotected DACL, a missing or null DACL, or a different ACE count fails before any ACE is
  // compared.
  if (!m_valid || !GetSecurityDescriptorControl(descriptor, &control, &revision) || !(control & SE_DACL_PROTECTED) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl ||
      dacl->AceCount != m_aceCount)
    return false;
  // The masks are read from our own ACL so that the comparison cannot drift from what is written.
  const BYTE* sids[] = {m_admins, m_system, m_users};
  // ACEs are compared by position, so the same entries in another order don't match.
  for (DWORD i = 0; i < m_aceCount; ++i) {
    void* ours = nullptr;
    if (!GetAce(const_cast<PACL>(reinterpret_cast<const ACL*>(m_acl)), i, &ours) ||
        !AceIs(dacl, i, static_cast<ACCESS_ALLOWED_ACE*>(ours)->Mask, const_cast<BYTE*>(sids[i])))
      return false;
  }
  return true;
}

bool HasTrustedOwner(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) return false;
  // Administrators first, then SYSTEM; any other owner, or none at all, gives false.
  return IsWellKnown(owner, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS) ||
         IsWellKnown(owner, 1, SECURITY_LOCAL_SYSTEM_RID, 0);
}

CNamedObjectSecurity::CNamedObjectSecurity(SE_OBJECT_TYPE type) : m_type(type) { InitializeCriticalSection(&m_lock); }

CNamedObjectSecurity::~CNamedObjectSecurity() { DeleteCriticalSection(&m_lock); }

// Other object types always answer true. For files the answer is cached for one parent at a time,
// and a different parent overwrites the cache.
bool CNamedObjectSecurity::KeepsOwners(const std::wstring& parent) {
  if (m_type != SE_FILE_OBJECT) return true;
  {
    SectionLock lock(&m_lock);
    // An empty parent is never served from the cache.
    if (!m_probedParent.empty() && m_probedParent == parent) return m_keepsOwners;
  }
  // The lock is not held during the probe, so two threads may probe the same parent; the last
  // answer written is the one kept.
  bool kept = ProbeKeepsOwners(*this, parent);
  SectionLock lock(&m_lock);
  m_probedParent = parent;
  m_keepsOwners = kept;
  return kept;
}

HRESULT CNamedObjectSecurity::CreateFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
  if (m_type != SE_FILE_OBJECT) return E_NOTIMPL;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  // A name that is already taken fails here with the last error.
  RETURN_LAST_ERROR_IF_FALSE(CreateDirectoryW(path.c_str(), &attributes));
  return S_OK;
}

HRESULT CNamedObjectSecurity::Read(const std::wstring& name, LocalMemory& descriptor) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  HRESULT hr = Win32Result(GetNamedSecurityInfoW(name.c_str(), m_type,
                                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                                 nullptr, nullptr, nullptr, &raw));
  // On success the descriptor owns the buffer returned by GetNamedSecurityInfoW.
  if (SUCCEEDED(hr)) descriptor.reset(raw);
  return hr;
}

HRESULT CNamedObjectSecurity::Write(const std::wstring& name, PSID owner, PACL dacl) {
  std::wstring writable = name;  // SetNamedSecurityInfoW takes a non-const name
  // PROTECTED_DACL_SECURITY_INFORMATION stops the written DACL from inheriting from the parent.
  return Win32Result(SetNamedSecurityInfoW(
      &writable[0], m_type,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, owner, nullptr,
      dacl, nullptr));
}

CNamedObjectSecurity& FileSystemSecurity() {
  // Never destroyed: folders may be opened by threads still running while the process exits.
  static CNamedObjectSecurity* security = new CNamedObjectSecurity(SE_FILE_OBJECT);
  return *security;
}

}  // namespace RezIru
