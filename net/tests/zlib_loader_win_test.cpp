// Loading zlib by path: a library that is missing or lacks zlib's entry points is refused and not kept loaded.
#include "net/zlib_loader_win.h"

#include <gtest/gtest.h>

#include <string>

#include "net/tests/reports/report_fixture_win.h"
#include "net/tests/test_servers_win.h"
#include "net/vendor_keys_win.h"

namespace RezIru {
namespace {

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file(path, n);
  return file.substr(0, file.find_last_of(L'\\') + 1);
}

TEST(ZlibLoader, LoadsOnlyZlib) {
  struct Row {
    const wchar_t* name;
    HRESULT result;
  };
  const Row rows[] = {
      {L"zlib1.dll", S_OK},  // the copy the build puts beside the program
      {L"missing.dll", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {L"not_zlib.dll", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},  // a library, but not zlib (from the build)
  };
  for (const Row& row : rows) {
    const std::wstring path = OwnFolder() + row.name;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    ModuleHandle module;
    InflateEntryPoints entryPoints;
    EXPECT_EQ(row.result, LoadZlibLibrary(path.c_str(), &module, &entryPoints));
    const bool loaded = row.result == S_OK;
    EXPECT_EQ(loaded, static_cast<bool>(module));
    EXPECT_EQ(loaded, entryPoints.inflateInit2Fn && entryPoints.inflateFn && entryPoints.inflateEndFn);
    if (!loaded) {
      EXPECT_EQ(nullptr, GetModuleHandleW(path.c_str())) << "left loaded";
    }
  }
}

std::wstring FolderOfModule(HMODULE module) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring file(path, n);
  return file.substr(0, file.find_last_of(L'\\') + 1);
}

// The tests' prefix has no vendor product: the value is theirs to set and remove.
void DeleteAppPath() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVendorAppKey, 0, KEY_SET_VALUE | kVendorKeyView, &key) == 0) {
    RegDeleteValueW(key, L"AppPath");
    RegCloseKey(key);
  }
}

// "AppPath" of the vendor key (32-bit view) names the first folder tried; the program's own is the fallback.
// Each row lays out the vendor folder, then loads through the real registry read.
TEST(ZlibLoader, VendorFolderFirstThenTheProgramsOwn) {
  const std::wstring otherArch = testing_servers::Environment(L"NET_OTHER_ZLIB_DLL");
  ASSERT_FALSE(otherArch.empty()) << "NET_OTHER_ZLIB_DLL names the other architecture's zlib1.dll";
  std::wstring otherArchWindows = L"Z:" + otherArch;
  for (wchar_t& c : otherArchWindows) c = c == L'/' ? L'\\' : c;
  const std::wstring own = OwnFolder();
  struct Row {
    const char* what;
    const wchar_t* copyAsZlib;  // copied into the vendor folder as zlib1.dll; null: none there
    bool appPath;               // the value names the vendor folder
    bool fromVendor;            // loaded from the vendor folder, else from the program's
  };
  const std::wstring realZlib = own + L"zlib1.dll", notZlib = own + L"not_zlib.dll";
  const Row rows[] = {
      {"the vendor's zlib1.dll", realZlib.c_str(), true, true},
      {"none in the vendor folder", nullptr, true, false},
      {"the vendor's is of the other architecture", otherArchWindows.c_str(), true, false},
      {"the vendor's is not zlib", notZlib.c_str(), true, false},
      {"no AppPath", realZlib.c_str(), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing_servers::ScratchFolder vendor(L"tessaro_vendor_");
    if (row.copyAsZlib) {
      ASSERT_TRUE(CopyFileW(row.copyAsZlib, (vendor.Folder() + L"\\zlib1.dll").c_str(), FALSE)) << GetLastError();
    }
    if (row.appPath) {
      ASSERT_TRUE(reports_test::SetMachineText(kVendorAppKey, kVendorKeyView, L"AppPath", vendor.Folder()));
    } else {
      DeleteAppPath();
    }
    {
      ModuleHandle module;
      InflateEntryPoints entryPoints;
      ASSERT_EQ(S_OK, LoadZlibFromFolders(VendorZlibFolder(), own, &module, &entryPoints));
      EXPECT_EQ(FolderOfModule(module.get()), row.fromVendor ? vendor.Folder() + L"\\" : own);
    }
    DeleteAppPath();
  }
}

// Relative or empty AppPath values name no folder: the load would depend on the current directory.
TEST(ZlibLoader, OnlyAFullAppPathNamesTheVendorFolder) {
  const struct {
    const wchar_t* value;
    const wchar_t* folder;
  } rows[] = {
      {L"C:\\Vendor", L"C:\\Vendor\\"},
      {L"C:\\Vendor\\", L"C:\\Vendor\\"},
      {L"\\\\server\\share", L"\\\\server\\share\\"},
      {L"Vendor", L""},
      {L"C:Vendor", L""},
      {L"", L""},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(reports_test::SetMachineText(kVendorAppKey, kVendorKeyView, L"AppPath", row.value));
    EXPECT_EQ(VendorZlibFolder(), row.folder) << std::string(row.value, row.value + wcslen(row.value));
  }
  DeleteAppPath();
  EXPECT_EQ(VendorZlibFolder(), L"");
}

}  // namespace
}  // namespace RezIru
