// The quarantine folder's protection. Its owner and DACL rules are tested through the folder-security seam in
// support/win/tests (Wine keeps no descriptor on files); here the folder itself, where the platform keeps
// descriptors, and a link planted in its place, which Wine shows as a reparse point.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "engine/ext/tests/seeded_plugin_win.h"
#include "tests/win/fake_folder_security_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/unix_link_win.h"

namespace exttest {
namespace {

std::wstring DescriptorText(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return L"";
  std::wstring text = test::OwnerAndDaclText(sd);
  LocalFree(sd);
  return text;
}

DWORD SetDescriptor(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return GetLastError();
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  std::wstring writable = path;
  DWORD err = SetNamedSecurityInfoW(&writable[0], SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                     ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                    nullptr, nullptr, dacl, nullptr);
  LocalFree(sd);
  return err;
}

// Whether this platform keeps a folder's DACL, measured with raw calls on a scratch folder.
bool KeepsFolderDacls() {
  test::ScratchFolder scratch(L"tessaro_dacl_probe_");
  const wchar_t sddl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
  return SetDescriptor(scratch.Folder(), sddl) == ERROR_SUCCESS &&
         DescriptorText(scratch.Folder()).find(test::CanonicalSddl(sddl)) != std::wstring::npos;
}

TEST(QuarantineDacl, QuarantineFolderIsForAdministratorsAndSystemOnly) {
  if (!KeepsFolderDacls()) GTEST_SKIP() << "this platform keeps no descriptor on folders (Wine derives it from the mode)";

  ASSERT_TRUE(Companion::Get().module);
  std::wstring root = QuarantineFolder();
  CreateDirectoryW(root.c_str(), nullptr);
  ASSERT_EQ(SetDescriptor(root, L"D:(A;OICI;FA;;;WD)"), static_cast<DWORD>(ERROR_SUCCESS));  // open to everybody
  SeededPlugin plugin(50);
  std::vector<ExtRegistryItem> items = {{1, 0, plugin.bhoKey.c_str(), nullptr, TRUE}};
  ExtRemovalResult result;
  ASSERT_EQ(plugin.Remove(items, result, FALSE), S_OK);
  ASSERT_EQ(result.result, 0);
  EXPECT_EQ(DescriptorText(root), test::CanonicalSddl(L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"));
}

int CountEntries(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  int entries = 0;
  if (find == INVALID_HANDLE_VALUE) return entries;
  do entries += found.cFileName[0] != L'.';
  while (FindNextFileW(find, &found));
  FindClose(find);
  return entries;
}

// An entry planted in a folder that a link puts in the quarantine's place is never restored into the registry
// or listed, and nothing is written through the link.
TEST(QuarantineDacl, LinkInThePlaceOfTheQuarantineIsNeitherReadNorWritten) {
  ASSERT_TRUE(Companion::Get().module);
  SeededPlugin planted(51);
  ExtRemovalResult entry;
  ASSERT_EQ(planted.Remove(planted.Items(), entry), S_OK);
  ASSERT_EQ(entry.result, 0);
  ASSERT_TRUE(planted.BhoTree().empty());

  // The real quarantine, entry and all, becomes the link's target: a planted folder with a valid entry.
  const std::wstring root = QuarantineFolder();
  const std::wstring folder = root.substr(0, root.size() - 1);
  const std::wstring target = folder + L"-planted-by-test";
  ASSERT_TRUE(MoveFileExW(folder.c_str(), target.c_str(), 0));
  const int entriesBefore = CountEntries(target);
  {
    test::UnixLink link(target, folder);
    ASSERT_TRUE(link.Made());
    const bool windowsMovesTheLink = test::PlatformOpensLinkItself(folder);

    EXPECT_TRUE(FAILED(Companion::Get().restore(entry.entryId)));
    EXPECT_TRUE(planted.BhoTree().empty()) << "the planted entry is not written into HKLM";
    EXPECT_EQ(ListEntries().count(entry.entryId), 0u);

    SeededPlugin other(52);
    KeyTree bho = other.BhoTree();
    ExtRemovalResult result;
    ASSERT_EQ(other.Remove(other.Items(), result, FALSE), S_OK);
    if (windowsMovesTheLink) {
      EXPECT_EQ(result.result, 0);  // into a fresh folder, the link moved aside
    } else {
      // Wine 8 cannot rename a link without moving its target: the removal fails with nothing deleted.
      EXPECT_EQ(result.result, static_cast<LONG>(0x8000000D));
      EXPECT_EQ(other.BhoTree(), bho);
    }
    EXPECT_EQ(CountEntries(target), entriesBefore) << "nothing written through the link";
    EXPECT_EQ(ReadFileBytes(target + L"\\" + entry.entryId + L"\\dll.bin"), planted.dllBytes);
  }
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) MoveFileExW(target.c_str(), folder.c_str(), 0);
}

}  // namespace
}  // namespace exttest
