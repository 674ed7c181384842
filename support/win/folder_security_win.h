// Owner and DACL of the program's folders: the descriptor they are given, the check of an existing one, and the
// narrow interface through which the folder rules read and write descriptors by name. The interface is the
// seam where the platform falls short: Wine keeps no descriptor on files (it derives one from the Unix mode),
// so tests replace it with a fake that holds a descriptor per path, and check the platform's own
// implementation on registry keys, where the same calls apply and Wine keeps what is set.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <string>

#include "support/win/handle_win.h"

namespace RezIru {

// Who may read a program folder besides Administrators and SYSTEM (who have full control, always).
enum class FolderReaders { kNobody, kUsers };

// Full control in the object's own terms: FILE_ALL_ACCESS for files and folders, KEY_ALL_ACCESS for keys.
DWORD FullControlOf(SE_OBJECT_TYPE type);
// Read access for Users: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE for folders, KEY_READ for keys.
DWORD ReadAccessOf(SE_OBJECT_TYPE type);

// A program folder's descriptor: owner Administrators, a protected DACL (nothing inherited from above) whose
// ACEs are inherited by everything below: full control for Administrators and SYSTEM, read for Users when asked.
class CFolderDescriptor {
public:
  CFolderDescriptor(FolderReaders readers, SE_OBJECT_TYPE type);
  CFolderDescriptor(const CFolderDescriptor&) = delete;
  CFolderDescriptor& operator=(const CFolderDescriptor&) = delete;

  bool IsValid() const { return m_valid; }
  PSID Owner() { return m_admins; }
  PACL Dacl() { return reinterpret_cast<PACL>(m_acl); }
  PSECURITY_DESCRIPTOR Descriptor() { return &m_descriptor; }
  // True when the descriptor's DACL is protected and holds exactly these ACEs, in this order.
  bool SameDacl(PSECURITY_DESCRIPTOR descriptor) const;

private:
  bool m_valid = false;
  DWORD m_aceCount = 0;
  alignas(DWORD) BYTE m_admins[SECURITY_MAX_SID_SIZE];
  alignas(DWORD) BYTE m_system[SECURITY_MAX_SID_SIZE];
  alignas(DWORD) BYTE m_users[SECURITY_MAX_SID_SIZE];
  alignas(DWORD) BYTE m_acl[256];
  SECURITY_DESCRIPTOR m_descriptor;
};

// Whether a descriptor's owner is one a program folder may keep: Administrators or SYSTEM.
bool HasTrustedOwner(PSECURITY_DESCRIPTOR descriptor);

// Reads and writes descriptors of named objects.
class IFolderSecurity {
public:
  // False when a new folder under parent does not keep the owner it is created with (Wine; FAT keeps none):
  // owners and DACLs then mean nothing there and are neither checked nor written.
  virtual bool KeepsOwners(const std::wstring& parent) = 0;
  // Creates the folder with this descriptor; HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when the name is taken.
  virtual HRESULT CreateFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) = 0;
  // The object's owner and DACL as one descriptor (freed with LocalFree).
  virtual HRESULT Read(const std::wstring& name, LocalMemory& descriptor) = 0;
  // Sets the owner and a protected DACL.
  virtual HRESULT Write(const std::wstring& name, PSID owner, PACL dacl) = 0;

protected:
  ~IFolderSecurity() = default;
};

// The platform's own, through GetNamedSecurityInfoW / SetNamedSecurityInfoW: SE_FILE_OBJECT for folders,
// SE_REGISTRY_KEY (names like "CURRENT_USER\Software\...") for the tests. Folders are only created for
// SE_FILE_OBJECT; registry keys keep owners always.
class CNamedObjectSecurity final : public IFolderSecurity {
public:
  explicit CNamedObjectSecurity(SE_OBJECT_TYPE type);
  ~CNamedObjectSecurity();
  CNamedObjectSecurity(const CNamedObjectSecurity&) = delete;
  CNamedObjectSecurity& operator=(const CNamedObjectSecurity&) = delete;

  SE_OBJECT_TYPE Type() const { return m_type; }
  bool KeepsOwners(const std::wstring& parent) override;
  HRESULT CreateFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) override;
  HRESULT Read(const std::wstring& name, LocalMemory& descriptor) override;
  HRESULT Write(const std::wstring& name, PSID owner, PACL dacl) override;

private:
  SE_OBJECT_TYPE m_type;
  CRITICAL_SECTION m_lock;
  std::wstring m_probedParent;  // the last parent probed, and its answer
  bool m_keepsOwners = true;
};

// The file system's, for the whole process.
CNamedObjectSecurity& FileSystemSecurity();

}  // namespace RezIru
