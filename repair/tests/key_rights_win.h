// Test helpers: a registry key's DACL as SDDL, and a protected DACL set from SDDL (to lock a key as malware does).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "repair/registry_rights_win.h"

namespace test {

inline std::wstring Sddl(HKEY root, const wchar_t* path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = RegistryObjectName(root, path);
  if (GetNamedSecurityInfoW(name.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &sd) != ERROR_SUCCESS)
    return L"<unreadable>";
  wchar_t* text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
  std::wstring s = text ? text : L"";
  LocalFree(text);
  LocalFree(sd);
  return s;
}

// Sets a protected DACL from SDDL (for example "D:P" for no access at all).
inline void SetDacl(HKEY root, const wchar_t* path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  std::wstring name = RegistryObjectName(root, path);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  SECURITY_INFORMATION info = DACL_SECURITY_INFORMATION;
  if (control & SE_DACL_PROTECTED) info |= PROTECTED_DACL_SECURITY_INFORMATION;
  EXPECT_EQ(SetNamedSecurityInfoW(&name[0], SE_REGISTRY_KEY, info, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(sd);
}

}  // namespace test
