// Where pubconfig.ini is found, the folders made for it, and its "Proxy" section as read from a real file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <tuple>

#include "net/pubconfig_win.h"
#include "net/tests/reports/report_fixture_win.h"
#include "net/vendor_keys_win.h"

namespace RezIru {
namespace {

// Cuts the running program's path at its last backslash. A path with no backslash comes back
// whole, since substr to npos keeps everything.
std::wstring ProgramFolder() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder = self;
  return folder.substr(0, folder.find_last_of(L'\\'));
}

// False both for a missing path and for a path that is a file.
bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class Pubconfig : public testing::Test {
protected:
  // The guard tracks the 32-bit view of the vendor key, where AppPath is written.
  void SetUp() override { m_guard.Track(HKEY_LOCAL_MACHINE, reports_test::ViewPath(kVendorAppKey, KEY_WOW64_32KEY)); }

  test::RegistryGuard m_guard;
  reports_test::ScratchFolder m_folder;
};

// An AppPath string gives its folder even when levels of it do not exist yet. A missing value, or
// one that is not a string, falls back to the program's folder. PubconfigPath is expected to
// create Config in each case.
TEST_F(Pubconfig, FoundUnderAppPathOrTheProgramFolder) {
  const std::wstring app = m_folder.Folder() + L"\\Vlqa Product\\Main";
  const DWORD number = 1;
  struct Row {
    const char* what;
    DWORD type;  // of "AppPath"; REG_NONE: no value
    const void* data;
    DWORD size;
    std::wstring folder;  // where Config is
  } rows[] = {
      {"AppPath, two levels missing", REG_SZ, app.c_str(), static_cast<DWORD>((app.size() + 1) * 2), app},
      {"no AppPath", REG_NONE, nullptr, 0, ProgramFolder()},
      {"AppPath not a string", REG_DWORD, &number, sizeof number, ProgramFolder()},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(reports_test::SetMachineValue(kVendorAppKey, KEY_WOW64_32KEY, L"AppPath", r.type, r.data, r.size));
    const std::wstring config = r.folder + L"\\Config";
    // Recorded before the call, so that only a Config folder this test itself made in the program
    // folder is removed afterwards.
    const bool existed = IsFolder(config);
    EXPECT_EQ(config + L"\\pubconfig.ini", PubconfigPath()) << r.what;
    EXPECT_TRUE(IsFolder(config)) << r.what;
    if (!existed && r.folder == ProgramFolder()) RemoveDirectoryW(config.c_str());
  }
}

TEST_F(Pubconfig, ReadsTheProxySectionOfTheFile) {
  ASSERT_TRUE(reports_test::SetMachineText(kVendorAppKey, KEY_WOW64_32KEY, L"AppPath", m_folder.Folder()));
  const std::wstring ini = PubconfigPath();

  // Without a file the result matches the empty-section defaults.
  ProxySettings defaults = ReadPubconfigProxy();  // no file yet
  EXPECT_EQ(1, defaults.mode);
  EXPECT_EQ(0, defaults.needAuth);

  // The [Other] section comes first with Mode=0; getting mode 2 shows that only [Proxy] is read.
  ASSERT_TRUE(reports_test::WriteFileBytes(ini,
                                          "[Other]\r\nMode=0\r\n"
                                          "[Proxy]\r\nMode=2\r\nHost=proxy.lan\r\nPort=3128\r\nNeedauth=1\r\n"
                                          "Login=tess\r\nPassword=pw1\r\nBypassproxyserverforlocaladdress=0\r\n"));
  ProxySettings s = ReadPubconfigProxy();
  // All seven fields are checked in one tuple comparison, so a mismatch prints every value at
  // once.
  EXPECT_EQ(std::make_tuple(2, std::wstring(L"proxy.lan"), 3128, 1, std::wstring(L"tess"), std::wstring(L"pw1"), 0),
            std::tie(s.mode, s.host, s.port, s.needAuth, s.user, s.password, s.bypassLocal));

  // Read afresh each time: a changed file counts at once.
  ASSERT_TRUE(reports_test::WriteFileBytes(ini, "[Proxy]\r\nMode=0\r\n"));
  EXPECT_EQ(0, ReadPubconfigProxy().mode);
}

}  // namespace
}  // namespace RezIru
