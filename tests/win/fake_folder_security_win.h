// Test helper: the folder-security seam with a descriptor per path, since Wine keeps none on files (it derives
// one from the Unix mode). Folders are made for real; only their owner and DACL live here. Descriptors are
// given and compared as SDDL text.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <map>
#include <string>
#include <vector>

#include "support/win/folder_security_win.h"
#include "support/win/result_win.h"

namespace test {

// The SDDL text of a descriptor's owner and DACL, as this platform writes it; "" when it has none.
inline std::wstring OwnerAndDaclText(PSECURITY_DESCRIPTOR sd) {
  LPWSTR text = nullptr;
  if (!sd || !ConvertSecurityDescriptorToStringSecurityDescriptorW(
                 sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
    return L"";
  std::wstring out(text);
  LocalFree(text);
  return out;
}

// An SDDL text in the form this platform writes it back (access masks and order of flags normalised).
inline std::wstring CanonicalSddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return L"?";
  std::wstring out = OwnerAndDaclText(sd);
  LocalFree(sd);
  return out;
}

class FakeFolderSecurity final : public RezIru::IFolderSecurity {
public:
  bool KeepsOwners(const std::wstring&) override { return true; }

  HRESULT CreateFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) override {
    if (!CreateDirectoryW(path.c_str(), nullptr)) return RezIru::LastErrorResult();
    ++creates;
    m_descriptors[path] = SelfRelative(descriptor);
    return S_OK;
  }

  HRESULT Read(const std::wstring& name, RezIru::LocalMemory& descriptor) override {
    auto it = m_descriptors.find(name);
    if (it == m_descriptors.end()) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);  // as for a DACL that shuts us out
    HLOCAL copy = LocalAlloc(LMEM_FIXED, it->second.size());
    if (!copy) return E_OUTOFMEMORY;
    memcpy(copy, it->second.data(), it->second.size());
    descriptor.reset(copy);
    return S_OK;
  }

  HRESULT Write(const std::wstring& name, PSID owner, PACL dacl) override {
    SECURITY_DESCRIPTOR sd;
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&sd, owner, FALSE) || !SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE) ||
        !SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return RezIru::LastErrorResult();
    ++writes;
    m_descriptors[name] = SelfRelative(&sd);
    return S_OK;
  }

  // Gives a path the descriptor of an SDDL text ("O:BUD:(A;OICI;FA;;;BU)": owned and controlled by Users).
  void Plant(const std::wstring& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return;
    m_descriptors[path] = SelfRelative(sd);
    LocalFree(sd);
  }

  // The owner and DACL a path has here, as SDDL; "" when it has none.
  std::wstring Text(const std::wstring& path) const {
    auto it = m_descriptors.find(path);
    return it == m_descriptors.end() ? L"" : OwnerAndDaclText(const_cast<BYTE*>(it->second.data()));
  }

  int creates = 0, writes = 0;

private:
  static std::vector<BYTE> SelfRelative(PSECURITY_DESCRIPTOR sd) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    DWORD length = GetSecurityDescriptorLength(sd);
    std::vector<BYTE> bytes(length);
    if (control & SE_SELF_RELATIVE) {
      memcpy(bytes.data(), sd, length);
    } else {
      length = 0;
      MakeSelfRelativeSD(sd, nullptr, &length);
      bytes.resize(length);
      if (!MakeSelfRelativeSD(sd, bytes.data(), &length)) bytes.clear();
    }
    return bytes;
  }

  std::map<std::wstring, std::vector<BYTE>> m_descriptors;
};

}  // namespace test
