/*
 * Grants access to a locked registry key. It builds the security API's name for a root and path,
 * saves the key's current descriptor as SDDL in a new backup file, and then replaces the DACL with
 * a new one built from well-known SIDs. OpenKeyForRepair calls GrantKeyFullAccess only after
 * RegOpenKeyExW is refused with access denied, and then retries once. The backup must succeed
 * before any DACL is written, so a failed save leaves the key's rights as they were.
 */
#include "repair/registry_rights_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <cwchar>
#include <string>

#include "support/win/backup_folder_win.h"
#include "support/win/handle_win.h"

namespace {

using RezIru::LocalMemory;
using Sid = RezIru::AllocatedSid;

// Only HKEY_CURRENT_USER counts as a user hive here; a key under HKEY_USERS gets the machine-wide
// entries.
bool IsUserHive(HKEY root) { return root == HKEY_CURRENT_USER; }

// Saves the key's current security descriptor, so that the change can be undone. The file holds two UTF-8
// lines: "key=<object name>" and "sddl=<descriptor>".
DWORD SaveOldDescriptor(const std::wstring& objectName) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The API allocates the descriptor itself; from here on it is held by sdOwner below.
  DWORD err = GetNamedSecurityInfoW(objectName.c_str(), SE_REGISTRY_KEY,
                                    DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION |
                                        GROUP_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &sd);
  if (err != ERROR_SUCCESS) {
    // Without READ_CONTROL on owner and group, the DACL alone still allows the change to be undone.
    err = GetNamedSecurityInfoW(objectName.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                nullptr, nullptr, &sd);
    if (err != ERROR_SUCCESS) return err;
  }
  LocalMemory sdOwner(sd);
  wchar_t* sddl = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
          &sddl, nullptr))
    return GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
  LocalMemory sddlOwner(sddl);

  std::wstring text = L"key=" + objectName + L"\r\nsddl=" + sddl + L"\r\n";
  // The first call passes no buffer and returns the byte count; the second fills utf8. Because the
  // length is passed explicitly, no terminating null is written. Example: an ASCII-only text of 40
  // characters gives 40 bytes.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return ERROR_INVALID_DATA;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);

  std::wstring path = RezIru::UniqueBackupPath(L"keyacl", L".txt");
  // An empty path means no backup file could be placed, so GrantKeyFullAccess stops before
  // touching the DACL.
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  HRESULT hr = RezIru::WriteBackupFile(path, utf8.data(), utf8.size());
  // A Win32-facility HRESULT is turned back into its Win32 code; any other failure becomes
  // ERROR_WRITE_FAULT.
  return SUCCEEDED(hr) ? ERROR_SUCCESS : (HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : ERROR_WRITE_FAULT);
}

EXPLICIT_ACCESS_W Entry(PSID sid, DWORD mask, TRUSTEE_TYPE type) {
  EXPLICIT_ACCESS_W ea = {};
  ea.grfAccessPermissions = mask;
  // SET_ACCESS makes each entry replace whatever rights the trustee had; the inheritance flags
  // carry the entry down to sub-keys.
  ea.grfAccessMode = SET_ACCESS;
  ea.grfInheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  ea.Trustee.TrusteeType = type;
  // With TRUSTEE_IS_SID the SID pointer travels in ptstrName, so the SID must stay allocated until
  // SetEntriesInAclW has run.
  ea.Trustee.ptstrName = static_cast<LPWSTR>(sid);
  return ea;
}

}  // namespace

std::wstring RegistryObjectName(HKEY root, const wchar_t* path) {
  const wchar_t* prefix = nullptr;
  if (root == HKEY_CLASSES_ROOT) prefix = L"CLASSES_ROOT";
  else if (root == HKEY_CURRENT_USER) prefix = L"CURRENT_USER";
  else if (root == HKEY_LOCAL_MACHINE) prefix = L"MACHINE";
  else if (root == HKEY_USERS) prefix = L"USERS";
  // Example: HKEY_LOCAL_MACHINE with "Software\\X" gives "MACHINE\\Software\\X"; any other root,
  // or a null path, gives an empty name.
  if (!prefix || !path) return std::wstring();
  return std::wstring(prefix) + L"\\" + path;
}

BOOL GrantKeyFullAccess(HKEY root, const wchar_t* path) {
  std::wstring name = RegistryObjectName(root, path);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD err = SaveOldDescriptor(name);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }

  // A fresh DACL: the one read may be NULL, and nothing of it is kept.
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY, nt = SECURITY_NT_AUTHORITY;
  Sid everyone, admins, system;
  // These are Everyone (S-1-1-0), Administrators (S-1-5-32-544) and SYSTEM (S-1-5-18).
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, everyone.put()) ||
      !AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                admins.put()) ||
      !AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, system.put()))
    return FALSE;

  EXPLICIT_ACCESS_W entries[3];
  ULONG count = 0;
  // entries has room for the three machine-wide entries; a user-hive key uses only one.
  if (IsUserHive(root)) {
    entries[count++] = Entry(everyone.get(), KEY_ALL_ACCESS, TRUSTEE_IS_WELL_KNOWN_GROUP);
  } else {
    // A repaired machine-wide key must not become writable by every user.
    entries[count++] = Entry(admins.get(), KEY_ALL_ACCESS, TRUSTEE_IS_ALIAS);
    entries[count++] = Entry(system.get(), KEY_ALL_ACCESS, TRUSTEE_IS_USER);
    entries[count++] = Entry(everyone.get(), KEY_READ, TRUSTEE_IS_WELL_KNOWN_GROUP);
  }
  PACL acl = nullptr;
  // With a null old ACL, the result holds only these entries.
  err = SetEntriesInAclW(count, entries, nullptr, &acl);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  LocalMemory aclOwner(acl);

  // DACL only: owner, group and inheritance from the parent stay as they are.
  err = SetNamedSecurityInfoW(&name[0], SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
  // The last error is set on success too, so callers can read ERROR_SUCCESS.
  SetLastError(err);
  return err == ERROR_SUCCESS;
}

LONG OpenKeyForRepair(HKEY root, const wchar_t* path, REGSAM access, HKEY* key) {
  LONG err = RegOpenKeyExW(root, path, 0, access, key);
  if (err != ERROR_ACCESS_DENIED) return err;
  // When the grant fails, the original access-denied result is returned, not the grant's error.
  if (!GrantKeyFullAccess(root, path)) return err;
  return RegOpenKeyExW(root, path, 0, access, key);
}
