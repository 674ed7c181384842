/*
 * Tests the registry-rights repair on one current-user and one local-machine key, both restored by
 * RegistryGuard and reopened to everyone in TearDown so the guard can rewrite them.
 * OpenKeyForRepair is expected to change rights only when the key refuses the requested access,
 * and then to leave one keyacl-*.txt file in the backup folder with the key's object name and its
 * old descriptor in SDDL; an openable key keeps its rights and gets no file. GrantKeyFullAccess
 * must keep one explicit entry per trustee however often it runs, and on a machine key give
 * everyone only read rights while SYSTEM and Administrators get full access.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "repair/registry_rights_win.h"
#include "repair/tests/key_rights_win.h"
#include "repair/tests/registry_guard_win.h"
#include "support/win/backup_folder_win.h"
#include "tests/win/file_bytes_win.h"

namespace {

const wchar_t kUserKey[] = L"Software\\TessaroTest\\Rights";
const wchar_t kMachineKey[] = L"Software\\TessaroTest\\MachineRights";

// Explicit entries of a key's DACL as "SID mask flags", sorted.
std::vector<std::wstring> ExplicitEntries(HKEY root, const wchar_t* path) {
  std::vector<std::wstring> out;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = RegistryObjectName(root, path);
  if (GetNamedSecurityInfoW(name.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) != ERROR_SUCCESS)
    return {L"<unreadable>"};
  // A null DACL has no entries; inherited entries are skipped so only entries set on the key
  // itself are compared.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    // The header type is printed, so an entry of another type would still show up as different.
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    if (ace->Header.AceFlags & INHERITED_ACE) continue;
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(&ace->SidStart, &sid);
    wchar_t buf[64];
    // Only the low four flag bits are kept (object inherit 1, container inherit 2, no-propagate 4,
    // inherit-only 8), so "flags3" means inherited by sub-keys.
    _snwprintf(buf, 63, L" type%u mask%lx flags%u", ace->Header.AceType, ace->Mask, ace->Header.AceFlags & 0x0F);
    buf[63] = L'\0';
    out.push_back(std::wstring(sid ? sid : L"?") + buf);
    LocalFree(sid);
  }
  LocalFree(sd);
  // Sorted so comparisons do not depend on the order of entries in the DACL.
  std::sort(out.begin(), out.end());
  return out;
}

// Returns only the open status; a handle that opens is closed at once.
LONG OpenFor(HKEY root, const wchar_t* path, REGSAM access) {
  HKEY key;
  LONG r = RegOpenKeyExW(root, path, 0, access, &key);
  if (r == ERROR_SUCCESS) RegCloseKey(key);
  return r;
}

std::set<std::wstring> BackupFiles() {
  // Full paths in a set, so a snapshot before and after a call shows exactly which backup files it
  // added.
  std::set<std::wstring> files;
  std::wstring folder = RezIru::BackupFolder();
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"keyacl-*.txt").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return files;
  do files.insert(folder + fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return files;
}

class RegistryRightsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_guard.Track(HKEY_CURRENT_USER, L"Software\\TessaroTest");
    m_guard.Track(HKEY_LOCAL_MACHINE, L"Software\\TessaroTest");
    test::SetDword(HKEY_CURRENT_USER, kUserKey, L"v", 1);
    test::SetDword(HKEY_LOCAL_MACHINE, kMachineKey, L"v", 1);
  }
  void TearDown() override {
    // TearDown runs before the guard member is destroyed, so a key a test locked is writable again
    // when the guard restores it.
    test::SetDacl(HKEY_CURRENT_USER, kUserKey, L"D:(A;OICI;KA;;;WD)");
    test::SetDacl(HKEY_LOCAL_MACHINE, kMachineKey, L"D:(A;OICI;KA;;;WD)");
  }
  test::RegistryGuard m_guard;
};

TEST(RegistryObjectName, KnownRootsOnly) {
  EXPECT_EQ(RegistryObjectName(HKEY_CURRENT_USER, L"Software\\X"), L"CURRENT_USER\\Software\\X");
  EXPECT_EQ(RegistryObjectName(HKEY_LOCAL_MACHINE, L"S"), L"MACHINE\\S");
  EXPECT_EQ(RegistryObjectName(HKEY_CLASSES_ROOT, L"S"), L"CLASSES_ROOT\\S");
  EXPECT_EQ(RegistryObjectName(HKEY_USERS, L"S"), L"USERS\\S");
  // HKEY_CURRENT_CONFIG has no mapping and gives an empty name.
  EXPECT_EQ(RegistryObjectName(HKEY_CURRENT_CONFIG, L"S"), L"");
}

TEST_F(RegistryRightsTest, LockedUserKeyOpensAfterTheGrantAndTheOldDescriptorIsSaved) {
  // A protected DACL with no entries: nothing is granted and nothing is inherited from the parent.
  test::SetDacl(HKEY_CURRENT_USER, kUserKey, L"D:P");
  ASSERT_EQ(OpenFor(HKEY_CURRENT_USER, kUserKey, KEY_SET_VALUE), ERROR_ACCESS_DENIED);
  const std::wstring lockedSddl = test::Sddl(HKEY_CURRENT_USER, kUserKey);
  auto before = BackupFiles();

  HKEY key = nullptr;
  ASSERT_EQ(OpenKeyForRepair(HKEY_CURRENT_USER, kUserKey, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // KEY_ALL_ACCESS (0xF003F) for Everyone, inherited by sub-keys, is the only explicit entry after
  // the repair.
  EXPECT_EQ(ExplicitEntries(HKEY_CURRENT_USER, kUserKey), std::vector<std::wstring>{L"S-1-1-0 type0 mask" +
                                                                                        std::wstring(L"f003f flags3")});

  auto after = BackupFiles();
  ASSERT_EQ(after.size(), before.size() + 1);
  std::wstring saved;
  // The one new file is the backup written by this repair.
  for (const auto& f : after)
    if (!before.count(f)) saved = f;
  std::string text = test::ReadFileBytes(saved);
  EXPECT_NE(text.find("key=CURRENT_USER\\Software\\TessaroTest\\Rights\r\n"), std::string::npos) << text;
  size_t at = text.find("sddl=");
  ASSERT_NE(at, std::string::npos);
  // at + 5 skips the five characters of "sddl=", and the value runs to the next CRLF.
  std::string sddl = text.substr(at + 5, text.find("\r\n", at) - at - 5);
  // The saved descriptor puts the lock back.
  test::SetDacl(HKEY_CURRENT_USER, kUserKey, std::wstring(sddl.begin(), sddl.end()).c_str());
  EXPECT_EQ(OpenFor(HKEY_CURRENT_USER, kUserKey, KEY_SET_VALUE), ERROR_ACCESS_DENIED);
  // Applying the saved text yields the same descriptor the lock had, so the backup holds it in
  // full.
  EXPECT_EQ(test::Sddl(HKEY_CURRENT_USER, kUserKey), lockedSddl);
}

TEST_F(RegistryRightsTest, GrantingTwiceKeepsOneEntryPerTrustee) {
  ASSERT_TRUE(GrantKeyFullAccess(HKEY_CURRENT_USER, kUserKey));
  ASSERT_TRUE(GrantKeyFullAccess(HKEY_CURRENT_USER, kUserKey));
  // The second grant replaces the first entry instead of adding a duplicate.
  EXPECT_EQ(ExplicitEntries(HKEY_CURRENT_USER, kUserKey).size(), 1u);
}

TEST_F(RegistryRightsTest, MachineKeyIsNotMadeWritableByEveryone) {
  test::SetDacl(HKEY_LOCAL_MACHINE, kMachineKey, L"D:P");
  ASSERT_TRUE(GrantKeyFullAccess(HKEY_LOCAL_MACHINE, kMachineKey));
  // Everyone gets 0x20019 (KEY_READ) while SYSTEM (S-1-5-18) and Administrators (S-1-5-32-544) get
  // full access, all inherited by sub-keys.
  EXPECT_EQ(ExplicitEntries(HKEY_LOCAL_MACHINE, kMachineKey),
            (std::vector<std::wstring>{L"S-1-1-0 type0 mask20019 flags3", L"S-1-5-18 type0 maskf003f flags3",
                                       L"S-1-5-32-544 type0 maskf003f flags3"}));
  EXPECT_EQ(OpenFor(HKEY_LOCAL_MACHINE, kMachineKey, KEY_ALL_ACCESS), ERROR_SUCCESS);  // we are an administrator
}

TEST_F(RegistryRightsTest, UnknownRootAndMissingKeyChangeNothing) {
  auto before = BackupFiles();
  // Cleared first, so the check below shows that the refusal set an error code.
  SetLastError(0);
  EXPECT_FALSE(GrantKeyFullAccess(HKEY_CURRENT_CONFIG, L"Software"));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(GrantKeyFullAccess(HKEY_CURRENT_USER, L"Software\\TessaroTest\\NoSuchKey"));
  // Neither refusal wrote a backup file.
  EXPECT_EQ(BackupFiles(), before);
}

TEST_F(RegistryRightsTest, OpenableKeyKeepsItsRights) {
  const std::wstring sddl = test::Sddl(HKEY_CURRENT_USER, kUserKey);
  auto before = BackupFiles();
  HKEY key = nullptr;
  ASSERT_EQ(OpenKeyForRepair(HKEY_CURRENT_USER, kUserKey, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(test::Sddl(HKEY_CURRENT_USER, kUserKey), sddl);
  EXPECT_EQ(BackupFiles(), before);
  // A missing key is reported as ERROR_FILE_NOT_FOUND, with no key created in its place.
  EXPECT_EQ(OpenKeyForRepair(HKEY_CURRENT_USER, L"Software\\TessaroTest\\Missing", KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
