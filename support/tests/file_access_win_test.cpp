// The access lists written to files and folders. Wine accepts a file's DACL and stores nothing, so the lists are
// checked as built, and SetFileAccess only for what it reports.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "support/file_access_win.h"

namespace RezIru {
namespace {

struct Entry {
  BYTE type;
  BYTE flags;
  DWORD mask;
  std::wstring sid;
  bool operator==(const Entry& o) const { return type == o.type && flags == o.flags && mask == o.mask && sid == o.sid; }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << int(e.type) << "/" << int(e.flags) << "/" << std::hex << e.mask << std::dec << "/"
             << std::string(e.sid.begin(), e.sid.end());
}

// The entries of an ACL as type, flags, mask and SID text. Allowed and denied entries share one layout.
std::vector<Entry> Entries(const std::vector<BYTE>& bytes) {
  std::vector<Entry> entries;
  PACL acl = reinterpret_cast<PACL>(const_cast<BYTE*>(bytes.data()));
  EXPECT_TRUE(IsValidAcl(acl));
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) break;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t* text = nullptr;
    std::wstring sid;
    if (ConvertSidToStringSidW(&allowed->SidStart, &text)) {
      sid = text;
      LocalFree(text);
    }
    entries.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, sid});
  }
  return entries;
}

const BYTE kAllow = ACCESS_ALLOWED_ACE_TYPE, kDeny = ACCESS_DENIED_ACE_TYPE;

TEST(FileAccess, ListHoldsEveryoneEntriesInOrder) {
  struct Row {
    DWORD allow, deny;
    std::vector<Entry> entries;
  } rows[] = {
      // The three uses of the file replacement.
      {0x120089, 0x20, {{kAllow, 0, 0x120089, L"S-1-1-0"}, {kDeny, 0, 0x20, L"S-1-1-0"}}},
      {0x13019F, 0x20, {{kAllow, 0, 0x13019F, L"S-1-1-0"}, {kDeny, 0, 0x20, L"S-1-1-0"}}},
      {0x1F01FF, 0, {{kAllow, 0, 0x1F01FF, L"S-1-1-0"}}},
      {0, 0x20, {{kDeny, 0, 0x20, L"S-1-1-0"}}},
      {0, 0, {}},
  };
  for (const Row& r : rows) {
    std::vector<BYTE> acl;
    ASSERT_EQ(S_OK, BuildFileAccessList(r.allow, r.deny, &acl));
    EXPECT_EQ(r.entries, Entries(acl)) << std::hex << r.allow << " " << r.deny;
  }
}

TEST(FileAccess, InheritedEntriesForUsersAndEveryone) {
  const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const AccessEntry entries[] = {{true, Trustee::Users, 0x1F01FF, inherit}, {false, Trustee::Everyone, 0, inherit}};
  std::vector<BYTE> acl;
  ASSERT_EQ(S_OK, BuildAccessList(entries, 2, &acl));
  EXPECT_EQ((std::vector<Entry>{{kAllow, inherit, 0x1F01FF, L"S-1-5-32-545"}, {kDeny, inherit, 0, L"S-1-1-0"}}),
            Entries(acl));
}

TEST(FileAccess, SetFileAccessNeedsAFileWithAReadableList) {
  wchar_t temp[MAX_PATH] = {}, file[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
  ASSERT_NE(0u, GetTempFileNameW(temp, L"acl", 0, file));
  EXPECT_EQ(S_OK, SetFileAccess(file, 0x120089, 0x20));
  EXPECT_TRUE(DeleteFileW(file));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), SetFileAccess(file, 0x120089, 0x20));
}

}  // namespace
}  // namespace RezIru
