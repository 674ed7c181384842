// The quarantine folder's DACL: Administrators and SYSTEM only, protected. Wine keeps security descriptors on
// registry keys but not on files (it derives a file's DACL from its Unix mode), so the descriptor is checked
// on a key of the test's own, and on the folder itself only where the platform keeps it.
#include <aclapi.h>

#include <gtest/gtest.h>

#include "engine/ext/admin_only_dacl_win.h"
#include "engine/ext/tests/seeded_plugin.h"

namespace exttest {
namespace {

struct DaclView {
  bool protectedDacl = false;
  std::vector<std::wstring> trustees;  // "name mask flags", in order
};

// Reads an object's DACL by its named-security path: a registry key as "CURRENT_USER\..." or a
// file path. If the descriptor cannot be read, it returns an empty, unprotected view, which never
// equals Expected.
DaclView ReadDacl(const std::wstring& name, SE_OBJECT_TYPE type) {
  DaclView view;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
      ERROR_SUCCESS)
    return view;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // SE_DACL_PROTECTED set means the DACL takes no inheritable entries from the object's parent.
  view.protectedDacl = GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED);
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(dacl, i, &raw)) break;
    // For basic allow and deny ACEs the SID sits at the same offset, so SidStart can be read
    // through ACCESS_ALLOWED_ACE. The ACE type is still recorded, so any entry that is not an
    // allow makes the list differ from Expected.
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    wchar_t account[256] = L"?", domain[256];
    DWORD accountCount = 256, domainCount = 256;
    SID_NAME_USE use;
    LookupAccountSidW(nullptr, &ace->SidStart, account, &accountCount, domain, &domainCount, &use);
    view.trustees.push_back(std::wstring(ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? L"allow " : L"other ") +
                            account + L" " + std::to_wstring(ace->Mask) + L" " +
                            std::to_wstring(ace->Header.AceFlags));
  }
  // The descriptor was allocated by GetNamedSecurityInfoW, and dacl points into it, so it is freed
  // only after the loop has finished with dacl.
  LocalFree(sd);
  return view;
}

// Two allow entries, Administrators first, then SYSTEM. Each has the full-control mask for the
// object type and flags OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, which is 1 | 2 = 3, so objects
// below inherit both.
std::vector<std::wstring> Expected(SE_OBJECT_TYPE type) {
  std::wstring tail = L" " + std::to_wstring(vplug::FullControlOf(type)) + L" " +
                      std::to_wstring(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  return {L"allow Administrators" + tail, L"allow SYSTEM" + tail};
}

// Opens the object to everybody, without protection, as a careless tool might.
DWORD OpenToEveryone(const std::wstring& name, SE_OBJECT_TYPE type) {
  EXPLICIT_ACCESS_W everyone = {};
  // GENERIC_ALL for Everyone, inherited by everything below, so the object is as open as it can
  // be.
  BuildExplicitAccessWithNameW(&everyone, const_cast<wchar_t*>(L"EVERYONE"), GENERIC_ALL, SET_ACCESS,
                               SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  PACL acl = nullptr;
  DWORD err = SetEntriesInAclW(1, &everyone, nullptr, &acl);
  if (err != ERROR_SUCCESS) return err;
  std::wstring writable = name;
  // The name is copied because SetNamedSecurityInfoW takes a non-const string. UNPROTECTED lets
  // the parent's inheritable entries flow in as well.
  err = SetNamedSecurityInfoW(&writable[0], type, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  return err;
}

// Whether the platform reports a DACL's protection back (Wine 8 does not on registry keys: measured).
bool KeepsProtection(const std::wstring& name, SE_OBJECT_TYPE type) {
  EXPLICIT_ACCESS_W everyone = {};
  BuildExplicitAccessWithNameW(&everyone, const_cast<wchar_t*>(L"EVERYONE"), GENERIC_ALL, SET_ACCESS, NO_INHERITANCE);
  PACL acl = nullptr;
  // Writes a protected one-entry DACL and reads it back; false when either the write fails or the
  // protection flag is not reported.
  if (SetEntriesInAclW(1, &everyone, nullptr, &acl) != ERROR_SUCCESS) return false;
  std::wstring writable = name;
  DWORD err = SetNamedSecurityInfoW(&writable[0], type, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  return err == ERROR_SUCCESS && ReadDacl(name, type).protectedDacl;
}

TEST(QuarantineDacl, SetOnAnObjectWithAnotherAndRecognised) {
  // Creates the key and its parents with one DWORD value, so the key exists before its DACL is
  // touched.
  SetValue(HKEY_CURRENT_USER, L"Software\\TessaroExtTest\\Dacl", L"x", REG_DWORD, {1, 0, 0, 0});
  // The same key in the form the named-security calls take for HKEY_CURRENT_USER.
  const std::wstring key = L"CURRENT_USER\\Software\\TessaroExtTest\\Dacl";
  // Measured before the key is opened up, because KeepsProtection replaces the key's DACL itself;
  // the result decides what the checks below may expect.
  const bool keepsProtection = KeepsProtection(key, SE_REGISTRY_KEY);
  ASSERT_EQ(OpenToEveryone(key, SE_REGISTRY_KEY), static_cast<DWORD>(ERROR_SUCCESS));
  // With Everyone granted access and no protection, the key must not count as admin-only.
  EXPECT_FALSE(vplug::HasAdminOnlyDacl(key, SE_REGISTRY_KEY));

  ASSERT_EQ(vplug::ApplyAdminOnlyDacl(key, SE_REGISTRY_KEY), S_OK);
  DaclView view = ReadDacl(key, SE_REGISTRY_KEY);
  EXPECT_EQ(view.protectedDacl, keepsProtection) << "nothing inherited from above";
  EXPECT_EQ(view.trustees, Expected(SE_REGISTRY_KEY));
  // HasAdminOnlyDacl passes only where protection is reported back, so on a platform that drops
  // the flag it is expected to be false even with the right two trustees.
  EXPECT_EQ(vplug::HasAdminOnlyDacl(key, SE_REGISTRY_KEY), keepsProtection);
  EXPECT_EQ(vplug::ApplyAdminOnlyDacl(key, SE_REGISTRY_KEY), S_OK) << "already right: left as it is";
  EXPECT_EQ(ReadDacl(key, SE_REGISTRY_KEY).trustees, Expected(SE_REGISTRY_KEY));
  // Removes the test's whole parent key, leaving HKEY_CURRENT_USER as it was.
  DeleteTree(HKEY_CURRENT_USER, L"Software\\TessaroExtTest");
}

TEST(QuarantineDacl, QuarantineFolderIsForAdministratorsAndSystemOnly) {
  // A scratch folder first shows whether this platform keeps folder descriptors at all; it is
  // removed before the skip decision so nothing is left behind either way.
  std::wstring probe = std::wstring(kWorkFolder) + L"dacl-probe";
  CreateDirectoryW(kWorkFolder, nullptr);
  CreateDirectoryW(probe.c_str(), nullptr);
  bool kept = SUCCEEDED(vplug::ApplyAdminOnlyDacl(probe, SE_FILE_OBJECT)) &&
              vplug::HasAdminOnlyDacl(probe, SE_FILE_OBJECT);
  RemoveDirectoryW(probe.c_str());
  if (!kept) GTEST_SKIP() << "this platform keeps no security descriptor on folders (Wine derives it from the mode)";

  ASSERT_TRUE(Companion::Get().module);
  std::wstring root = QuarantineFolder();
  CreateDirectoryW(root.c_str(), nullptr);
  // The root is opened to everybody first, so the checks at the end prove the removal put the
  // restriction back rather than finding it already there.
  ASSERT_EQ(OpenToEveryone(root, SE_FILE_OBJECT), static_cast<DWORD>(ERROR_SUCCESS));
  SeededPlugin plugin(50);
  // One whole-key item: the BHO key in hive 1, view 0.
  std::vector<ExtRegistryItem> items = {{1, 0, plugin.bhoKey.c_str(), nullptr, TRUE}};
  ExtRemovalResult result;
  ASSERT_EQ(plugin.Remove(items, result, FALSE), S_OK);
  ASSERT_EQ(result.result, 0);
  DaclView view = ReadDacl(root, SE_FILE_OBJECT);
  // Protected, so nothing inherited from the folder's parent widens access to it.
  EXPECT_TRUE(view.protectedDacl);
  EXPECT_EQ(view.trustees, Expected(SE_FILE_OBJECT));
}

}  // namespace
}  // namespace exttest
