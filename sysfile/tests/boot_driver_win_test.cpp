// The boot driver's installation and removal in the prefix's own system folder and service manager. The
// "drivers" are do-nothing DLLs with version resources; Wine starts registered boot drivers when a prefix
// starts, so every test removes the service (and the file) before it ends.
#include "sysfile/boot_driver_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/win/handle_win.h"
#include "sysfile/boot_files_win.h"
#include "sysfile/tests/fixture_path_win.h"
#include "tests/win/file_bytes_win.h"

namespace sysfile {
namespace {

// Hands InstallBootDriver a fixed verdict for any path, so each test decides whether the source
// counts as signed without needing a signed file.
class FakeSignature : public ISignatureTest {
public:
  explicit FakeSignature(bool verdict) : m_verdict(verdict) {}
  bool IsSigned(const std::wstring&) override { return m_verdict; }

private:
  bool m_verdict;
};

// Any readable attributes count as present, so a folder at the path counts too.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What the service's key holds; `present` false when the key is missing.
struct ServiceValues {
  bool present = false;
  DWORD type = 0, start = 0, errorControl = 0;
  std::wstring imagePath, group, displayName;
};

// The starting value is kept when the query fails, because the query's result is ignored; a
// missing Type, Start or ErrorControl then reads as that value and fails the comparisons instead
// of passing as 0.
DWORD ReadDword(HKEY key, const wchar_t* name) {
  DWORD value = 0xDEADBEEF, size = sizeof value;
  RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  return value;
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
  wchar_t text[1024] = {};
  // One character short of the buffer, so the zero-filled last character still ends the string
  // when the stored text lacks its terminator: 1024 characters is 2048 bytes, and the query may
  // write at most 2046.
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) {
    // The marker text keeps a missing value apart from one that is stored.
    return L"<missing>";
  }
  return text;
}

ServiceValues ReadService() {
  ServiceValues values;
  RezIru::RegKey key;
  // The key is opened by its literal name rather than through the service manager, so the tests
  // check what actually sits in the registry.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\VlqaBootCheck", 0, KEY_READ,
                    key.put()) != ERROR_SUCCESS) {
    return values;
  }
  values.present = true;
  values.type = ReadDword(key.get(), L"Type");
  values.start = ReadDword(key.get(), L"Start");
  values.errorControl = ReadDword(key.get(), L"ErrorControl");
  values.imagePath = ReadText(key.get(), L"ImagePath");
  values.group = ReadText(key.get(), L"Group");
  values.displayName = ReadText(key.get(), L"DisplayName");
  return values;
}

bool ServiceExists() {
  // If the manager cannot be opened, OpenServiceW gets an empty handle and fails, so this reports
  // false in that case as well.
  RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  RezIru::ServiceHandle service(OpenServiceW(manager.get(), kBootServiceName, SERVICE_QUERY_CONFIG));
  return static_cast<bool>(service);
}

void DeleteServiceIfAny() {
  RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  RezIru::ServiceHandle service(OpenServiceW(manager.get(), kBootServiceName, DELETE));
  // DeleteService only marks the service; it stays listed until every open handle to it closes,
  // which the last test relies on.
  if (service) DeleteService(service.get());
}

class BootDriver : public ::testing::Test {
protected:
  void SetUp() override {
    // Windows has the folder everywhere, SysWOW64's too; a 64-bit Wine prefix lacks the latter, where the i686
    // build's writes to the system folder land.
    CreateDirectoryW(target.substr(0, target.rfind(L'\\')).c_str(), nullptr);
    // Removes any leftovers from an earlier run before the test starts, because a registered boot
    // service would start with the prefix.
    Clean();
  }
  void TearDown() override { Clean(); }
  void Clean() {
    DeleteServiceIfAny();
    DeleteFileW(target.c_str());
    // Tests check that no ".new" copy remains after an install, so one left by a failed run must
    // not survive into the next.
    DeleteFileW((target + L".new").c_str());
  }

  const std::wstring target = BootDriverTarget();
  const std::wstring older = test::FixturePath("SYSFILE_DRIVER_6_1_0_5");    // 6.1.0.5
  // The fixed version is compared as a high half (6.1) and a low half (1.0 here, 0.5 in the older
  // one); the high halves are equal, so the low half decides, and 1.0 beats 0.5.
  const std::wstring newer = test::FixturePath("SYSFILE_DRIVER_6_1_1_0");    // 6.1.1.0: a higher low half
  const std::wstring newest = test::FixturePath("SYSFILE_DRIVER_6_2_0_0");   // 6.2.0.0: a higher high half
  const std::wstring noVersion = test::FixturePath("SYSFILE_NO_VERSION_DLL");
};

TEST_F(BootDriver, InstallsTheFileAndTheBootStartService) {
  FakeSignature signedSource(true);
  ASSERT_EQ(InstallBootDriver(older, signedSource), S_OK);
  EXPECT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(older));
  EXPECT_FALSE(Exists(target + L".new"));

  // Every value the install sets is checked against the registry key itself, not a service-manager
  // query.
  const ServiceValues values = ReadService();
  ASSERT_TRUE(values.present);
  EXPECT_EQ(values.type, DWORD{SERVICE_KERNEL_DRIVER});
  EXPECT_EQ(values.start, DWORD{SERVICE_BOOT_START});
  EXPECT_EQ(values.errorControl, DWORD{SERVICE_ERROR_NORMAL});
  EXPECT_EQ(values.imagePath, target);  // no space in the system folder here: unquoted
  EXPECT_EQ(values.group, L"Boot Bus Extender");
  EXPECT_EQ(values.displayName, L"VlqaBootCheck");
}

TEST_F(BootDriver, ReconfiguresAnExistingServiceKeepingWhatItDoesNotSet) {
  {
    // The handles close at the end of this block, so the service is not held open while
    // InstallBootDriver reconfigures it.
    RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager);
    RezIru::ServiceHandle service(CreateServiceW(manager.get(), kBootServiceName, L"Someone else's name",
                                                 SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                                 SERVICE_ERROR_IGNORE, L"C:\\elsewhere\\old.sys", L"Other group",
                                                 nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service) << GetLastError();
  }
  FakeSignature signedSource(true);
  ASSERT_EQ(InstallBootDriver(older, signedSource), S_OK);
  const ServiceValues values = ReadService();
  EXPECT_EQ(values.start, DWORD{SERVICE_BOOT_START});
  EXPECT_EQ(values.errorControl, DWORD{SERVICE_ERROR_NORMAL});
  EXPECT_EQ(values.imagePath, target);
  EXPECT_EQ(values.group, L"Boot Bus Extender");
  // The pre-made display name survives, which shows the install changes the existing service
  // rather than deleting and recreating it.
  EXPECT_EQ(values.displayName, L"Someone else's name");
}

TEST_F(BootDriver, OnlyAHigherFixedVersionReplacesTheInstalledFile) {
  struct Row {
    const wchar_t* what;
    const std::wstring* installed;  // null: none installed
    const std::wstring* source;
    const std::wstring* expected;
  } const rows[] = {
      {L"nothing installed", nullptr, &older, &older},
      {L"installed without a version counts as 0", &noVersion, &older, &older},
      {L"higher low half replaces", &older, &newer, &newer},
      {L"lower low half is kept out", &newer, &older, &newer},
      {L"higher high half wins over a higher low half", &newest, &newer, &newest},
      {L"higher high half replaces", &newer, &newest, &newest},
  };
  for (const Row& row : rows) {
    // Each row starts with no file and no service, so one row's result cannot carry into the next.
    Clean();
    if (row.installed) {
      // FALSE lets the copy overwrite, placing the row's installed version at the target.
      ASSERT_TRUE(CopyFileW(row.installed->c_str(), target.c_str(), FALSE));
    }
    FakeSignature signedSource(true);
    EXPECT_EQ(InstallBootDriver(*row.source, signedSource), S_OK) << row.what;
    EXPECT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(*row.expected)) << row.what;
    EXPECT_FALSE(Exists(target + L".new")) << row.what;
    // In every row the service exists afterwards, including rows where the installed file was
    // kept.
    EXPECT_TRUE(ServiceExists()) << row.what;
  }
}

TEST_F(BootDriver, UnsignedOrMissingSourceCountsAsNoDriver) {
  FakeSignature unsignedSource(false);
  // An unsigned source gets the same result as a missing one, and nothing is staged or registered.
  EXPECT_EQ(InstallBootDriver(older, unsignedSource), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(target + L".new"));
  EXPECT_FALSE(ServiceExists());

  // An older driver in place stays as it is, and no service is made for it.
  ASSERT_TRUE(CopyFileW(older.c_str(), target.c_str(), FALSE));
  EXPECT_EQ(InstallBootDriver(newest, unsignedSource), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(older));
  EXPECT_FALSE(ServiceExists());

  FakeSignature signedSource(true);
  EXPECT_EQ(InstallBootDriver(L"C:\\no\\such\\vlbc.sys", signedSource), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(older));
  EXPECT_FALSE(ServiceExists());
}

TEST_F(BootDriver, RemovalLeavesNoConfigurationServiceOrDriver) {
  const wchar_t* const configs[] = {kBootCleanConfig, kBootReplaceConfig, L"VlqaRegBootClean.config",
                                    L"VlqaDriverApproved.config", L"VlqaDriverBlocked.config"};
  FakeSignature signedSource(true);
  ASSERT_EQ(InstallBootDriver(older, signedSource), S_OK);
  // Eight bytes are enough to make each config file exist for the removal to delete.
  for (const wchar_t* name : configs) ASSERT_TRUE(test::WriteFileBytes(BootConfigPath(name), "HHHHHHHH"));
  ASSERT_EQ(AddBootPath(L"C:\\a.dll", BootConfigPath(kBootCleanConfig)), kBootAdded);

  EXPECT_EQ(RemoveBootDriver(), S_OK);
  for (const wchar_t* name : configs) EXPECT_FALSE(Exists(BootConfigPath(name))) << name;
  EXPECT_FALSE(ServiceExists());
  // Removal is checked through the service manager and also through the registry key, which must
  // be gone too.
  EXPECT_FALSE(ReadService().present);
  EXPECT_FALSE(Exists(target));

  // Nothing left to remove is no failure.
  EXPECT_EQ(RemoveBootDriver(), S_OK);
}

TEST_F(BootDriver, DriverFileStaysWhileTheServiceCannotBeDeleted) {
  FakeSignature signedSource(true);
  ASSERT_EQ(InstallBootDriver(older, signedSource), S_OK);
  {
    // Someone else deleted it already and still holds it open: it lingers, marked, until that handle goes,
    // and a loaded driver could still be running from the file.
    RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    RezIru::ServiceHandle held(OpenServiceW(manager.get(), kBootServiceName, SERVICE_ALL_ACCESS));
    ASSERT_TRUE(held);
    // This handle stays open, so the service lingers marked for deletion; RemoveBootDriver must
    // report that and keep the driver file, because a loaded driver could still be running from
    // it.
    ASSERT_TRUE(DeleteService(held.get()));
    EXPECT_EQ(RemoveBootDriver(), HRESULT_FROM_WIN32(ERROR_SERVICE_MARKED_FOR_DELETE));
    // The handles close at the end of this block, after which TearDown can delete the service and
    // the file.
    EXPECT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(older));
  }
}

}  // namespace
}  // namespace sysfile
