// The platform's own descriptor reads and writes, on a registry key of the test's own: Wine keeps descriptors
// on keys (not on files), and the calls are the ones used for folders.
#include <gtest/gtest.h>

#include <string>

#include "support/win/folder_security_win.h"
#include "tests/win/fake_folder_security_win.h"

namespace {

// Path under HKEY_CURRENT_USER for RegCreateKeyExW and RegDeleteKeyW; kKeyName names the same key
// in the object-name form the named-security calls take.
const wchar_t kKey[] = L"Software\\TessaroFolderSecurityTest";
const wchar_t kKeyName[] = L"CURRENT_USER\\Software\\TessaroFolderSecurityTest";

// Sets a descriptor with raw calls: the test's own way, independent of the code under test.
DWORD SetRaw(const wchar_t* sddl, SECURITY_INFORMATION what) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // Returns the conversion's error without setting anything when the SDDL does not parse.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return GetLastError();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  // Owner and DACL are always extracted; what says which of them, and which protection flag, is
  // applied.
  GetSecurityDescriptorOwner(sd, &owner, &defaulted);
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  // Copied because SetNamedSecurityInfoW takes a writable name.
  std::wstring name = kKeyName;
  DWORD err = SetNamedSecurityInfoW(&name[0], SE_REGISTRY_KEY, what, owner, nullptr, dacl, nullptr);
  // Freed only after the set: owner and dacl point into sd.
  LocalFree(sd);
  return err;
}

// Owner and DACL of the key as text through test::OwnerAndDaclText, or empty text when the read
// fails.
std::wstring ReadRaw() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(kKeyName, SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return L"";
  std::wstring text = test::OwnerAndDaclText(sd);
  LocalFree(sd);
  return text;
}

class FolderSecurityTest : public ::testing::Test {
protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Whether this platform reports a DACL's protection back (Wine 8 does not on keys: measured).
    ASSERT_EQ(SetRaw(L"D:P(A;;KA;;;WD)", DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION),
              static_cast<DWORD>(ERROR_SUCCESS));
    // The protected DACL just set is read back; a missing "D:P" marks a platform that drops
    // protection.
    m_keepsProtection = ReadRaw().find(L"D:P") != std::wstring::npos;
  }
  void TearDown() override {
    // Hands the key back to Administrators with an unprotected Everyone-all-access DACL before
    // deleting it.
    SetRaw(L"O:BAD:(A;;KA;;;WD)", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                      UNPROTECTED_DACL_SECURITY_INFORMATION);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  }
  // The expected text, with the protection flag only where the platform reports it.
  std::wstring Expected(const wchar_t* sddl) const {
    std::wstring text = test::CanonicalSddl(sddl);
    size_t p = text.find(L"D:P");
    // Drops only the 'P' after "D:": "O:BAD:P(A;...)" becomes "O:BAD:(A;...)".
    if (!m_keepsProtection && p != std::wstring::npos) text.erase(p + 2, 1);
    return text;
  }
  bool m_keepsProtection = false;
  RezIru::CNamedObjectSecurity m_security{SE_REGISTRY_KEY};
};

TEST_F(FolderSecurityTest, WritesOwnerAndProtectedDaclAndReadsThemBack) {
  const struct {
    RezIru::FolderReaders readers;
    const wchar_t* sddl;
  } rows[] = {
      {RezIru::FolderReaders::kNobody, L"O:BAD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)"},
      {RezIru::FolderReaders::kUsers, L"O:BAD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KR;;;BU)"},
  };
  for (const auto& row : rows) {
    // Each row starts from the same foreign state, owned by Users with an unprotected Everyone
    // DACL, so the previous row's write does not carry over.
    ASSERT_EQ(SetRaw(L"O:BUD:(A;OICI;KA;;;WD)", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                    UNPROTECTED_DACL_SECURITY_INFORMATION),
              static_cast<DWORD>(ERROR_SUCCESS));
    RezIru::CFolderDescriptor own(row.readers, SE_REGISTRY_KEY);
    ASSERT_TRUE(own.IsValid());
    RezIru::LocalMemory before;
    ASSERT_EQ(m_security.Read(kKeyName, before), S_OK);
    EXPECT_FALSE(RezIru::HasTrustedOwner(before.get())) << "owned by Users";
    EXPECT_FALSE(own.SameDacl(before.get()));

    ASSERT_EQ(m_security.Write(kKeyName, own.Owner(), own.Dacl()), S_OK);
    // Checked twice: raw, independent of the code under test, and then through Read and
    // OwnerAndDaclText.
    EXPECT_EQ(ReadRaw(), Expected(row.sddl));
    RezIru::LocalMemory after;
    ASSERT_EQ(m_security.Read(kKeyName, after), S_OK);
    EXPECT_EQ(test::OwnerAndDaclText(after.get()), Expected(row.sddl));
    EXPECT_TRUE(RezIru::HasTrustedOwner(after.get()));
    // The test expects SameDacl to hold only where the platform reports the protection back.
    EXPECT_EQ(own.SameDacl(after.get()), m_keepsProtection);
  }
}

// Only BA and SY owners pass; Users, Everyone and a numeric account SID are refused.
TEST_F(FolderSecurityTest, OnlyAdministratorsAndSystemAreTrustedOwners) {
  const struct {
    const wchar_t* owner;
    bool trusted;
  } rows[] = {{L"O:BA", true}, {L"O:SY", true}, {L"O:BU", false}, {L"O:WD", false}, {L"O:S-1-5-21-1-2-3-500", false}};
  for (const auto& row : rows) {
    // Only the owner is set; the DACL left by SetUp stays.
    ASSERT_EQ(SetRaw(row.owner, OWNER_SECURITY_INFORMATION), static_cast<DWORD>(ERROR_SUCCESS)) << row.owner;
    RezIru::LocalMemory read;
    ASSERT_EQ(m_security.Read(kKeyName, read), S_OK);
    EXPECT_EQ(RezIru::HasTrustedOwner(read.get()), row.trusted) << row.owner;
  }
}

// A subkey that was never created: Read fails and leaves the holder empty.
TEST_F(FolderSecurityTest, ReadOfAMissingObjectFails) {
  RezIru::LocalMemory read;
  EXPECT_TRUE(FAILED(m_security.Read(std::wstring(kKeyName) + L"\\missing", read)));
  EXPECT_FALSE(read);
}

}  // namespace
