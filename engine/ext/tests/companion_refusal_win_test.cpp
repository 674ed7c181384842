// What vplugext.dll refuses, and that a refusal changes nothing: no key, value or file is removed unless the
// entry was saved first, and no entry is restored from a folder that was altered.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <functional>

#include "engine/engine_api.h"
#include "engine/ext/tests/seeded_plugin_win.h"

namespace exttest {
namespace {

// SetUp's ASSERT ends each test when the DLL did not load, before anything calls through ext's
// null pointers.
class CompanionRefusalTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Companion::Get().module) << "VPLUGEXT_DLL not loadable"; }
  const Companion& ext = Companion::Get();
};

TEST_F(CompanionRefusalTest, BadRemovalArgumentsDeleteNothing) {
  SeededPlugin plugin(20);
  KeyTree cls = plugin.ClassTree();
  // slashFirst starts with a backslash; doubled joins kClassRoot and the CLSID with another
  // backslash, for the empty-component row.
  std::wstring slashFirst = L"\\" + plugin.classKey, doubled = kClassRoot + (L"\\" + plugin.clsid);
  struct Row {
    const char* what;
    ExtRegistryItem item;
    DWORD size;
    const wchar_t* dllPath;
    DWORD dllView;
  } rows[] = {
      {"wrong size", {1, 0, plugin.classKey.c_str(), nullptr, TRUE}, sizeof(ExtRemoval) - 4, nullptr},
      {"hive 3", {3, 0, plugin.classKey.c_str(), nullptr, TRUE}, sizeof(ExtRemoval), nullptr},
      {"view 3", {1, 3, plugin.classKey.c_str(), nullptr, TRUE}, sizeof(ExtRemoval), nullptr},
      {"empty key path (the whole hive)", {1, 0, L"", nullptr, TRUE}, sizeof(ExtRemoval), nullptr},
      {"null key path", {1, 0, nullptr, nullptr, TRUE}, sizeof(ExtRemoval), nullptr},
      {"leading backslash", {1, 0, slashFirst.c_str(), nullptr, TRUE}, sizeof(ExtRemoval), nullptr},
      {"empty path component", {1, 0, doubled.c_str(), nullptr, TRUE}, sizeof(ExtRemoval), nullptr},
      {"value item without a name", {1, 0, plugin.classKey.c_str(), nullptr, FALSE}, sizeof(ExtRemoval), nullptr},
      {"relative DLL path", {1, 0, plugin.classKey.c_str(), nullptr, TRUE}, sizeof(ExtRemoval), L"bho-20.dll"},
      {"DLL view 3", {1, 0, plugin.classKey.c_str(), nullptr, TRUE}, sizeof(ExtRemoval), plugin.dllPath.c_str(), 3},
  };
  for (const Row& row : rows) {
    // Each row changes one thing from an otherwise valid one-item removal: the struct size, the
    // hive, the view, the key path, the value name, the DLL path or the DLL view.
    ExtRemoval removal = {row.size, 1, nullptr, row.dllPath, TRUE, &row.item, 1, row.dllView};
    ExtRemovalResult result = {};
    // Preset so the check below shows that a refused call leaves the result untouched.
    result.result = 12345;
    EXPECT_EQ(ext.remove(&removal, &result), E_INVALIDARG) << row.what;
    EXPECT_EQ(result.result, 12345) << row.what;
    // The class key keeps every key and value after each refusal.
    EXPECT_EQ(plugin.ClassTree(), cls) << row.what;
  }
  ExtRemovalResult result = {};
  ExtRemoval removal = plugin.Removal({});
  // A null removal or a null result gives E_POINTER rather than E_INVALIDARG, and after every row
  // the DLL file is still in place.
  EXPECT_EQ(ext.remove(nullptr, &result), E_POINTER);
  EXPECT_EQ(ext.remove(&removal, nullptr), E_POINTER);
  EXPECT_TRUE(FileExists(plugin.dllPath));
}

TEST_F(CompanionRefusalTest, UnwritableQuarantineDeletesNothing) {
  std::wstring root = QuarantineFolder();
  ASSERT_FALSE(root.empty());
  // Dropping the root's trailing separator gives the folder's own name; the real folder is moved
  // aside under it plus "-aside".
  std::wstring rootName = root.substr(0, root.size() - 1), aside = rootName + L"-aside";
  bool moved = MoveFileW(rootName.c_str(), aside.c_str()) != FALSE;
  // A plain file under the folder's name keeps the quarantine folder from being created.
  ASSERT_TRUE(WriteFileBytes(rootName, {'x'})) << "a file where the folder belongs";

  SeededPlugin plugin(21);
  KeyTree bho = plugin.BhoTree(), cls = plugin.ClassTree();
  std::vector<ExtRegistryItem> items = plugin.Items();
  ExtRemovalResult result;
  // The call itself succeeds. The failure is reported in the result as kCleanNeedsSpecialTool,
  // with a nonzero Win32 error and no entry id, because nothing could be saved first.
  EXPECT_EQ(plugin.Remove(items, result), S_OK);
  EXPECT_EQ(result.result, kCleanNeedsSpecialTool);
  EXPECT_NE(result.win32Error, 0u);
  EXPECT_EQ(result.entryId[0], L'\0');
  EXPECT_EQ(plugin.BhoTree(), bho);
  EXPECT_EQ(plugin.ClassTree(), cls);
  // The toolbar value under HKEY_CURRENT_USER is still there.
  EXPECT_EQ(Tree(HKEY_CURRENT_USER, kToolbarKey)[L""].count(plugin.clsid), 1u);
  EXPECT_EQ(ReadFileBytes(plugin.dllPath), plugin.dllBytes);

  // The real folder is put back only if it was moved aside.
  DeleteFileW(rootName.c_str());
  if (moved) MoveFileW(aside.c_str(), rootName.c_str());
}

// Each row alters a fresh entry and expects its restore refused, with the registry and the DLL's path as the
// removal left them.
TEST_F(CompanionRefusalTest, AlteredEntriesAreNotRestored) {
  struct Row {
    const char* what;
    std::function<void(const std::wstring& folder, SeededPlugin& plugin)> alter;
    HRESULT expected;
  } rows[] = {
      {"copy altered",
       [](const std::wstring& folder, SeededPlugin&) {
         // Flips the low bit of byte 100. The size stays the same, so only the MD5 can differ.
         std::vector<BYTE> bytes = ReadFileBytes(folder + L"dll.bin");
         bytes[100] ^= 1;
         WriteFileBytes(folder + L"dll.bin", bytes);
       },
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"copy longer",
       [](const std::wstring& folder, SeededPlugin&) {
         std::vector<BYTE> bytes = ReadFileBytes(folder + L"dll.bin");
         bytes.push_back(0);
         WriteFileBytes(folder + L"dll.bin", bytes);
       },
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"copy missing", [](const std::wstring& folder, SeededPlugin&) { DeleteFileW((folder + L"dll.bin").c_str()); },
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"manifest names ..\\x",
       [](const std::wstring& folder, SeededPlugin&) {
         std::vector<BYTE> text = ReadFileBytes(folder + L"manifest.txt");
         std::string s(text.begin(), text.end());
         // "dll-copy dll.bin" is exactly 16 characters, so the replace swaps the whole record for
         // one naming ..\x.
         size_t at = s.find("dll-copy dll.bin");
         // An ASSERT inside the lambda returns from the lambda only, but it still fails the test.
         ASSERT_NE(at, std::string::npos);
         s.replace(at, 16, "dll-copy ..\\x");
         // And a file there that matches, so that only the name can be the reason.
         CopyFileW((folder + L"dll.bin").c_str(), (folder.substr(0, folder.size() - 1) + L"\\..\\x").c_str(), FALSE);
         WriteFileBytes(folder + L"manifest.txt", std::vector<BYTE>(s.begin(), s.end()));
       },
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"manifest truncated",
       [](const std::wstring& folder, SeededPlugin&) {
         std::vector<BYTE> text = ReadFileBytes(folder + L"manifest.txt");
         // Drops the last 4 bytes of the manifest.
         text.resize(text.size() - 4);
         WriteFileBytes(folder + L"manifest.txt", text);
       },
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"another file at the DLL's path",
       [](const std::wstring&, SeededPlugin& plugin) { WriteFileBytes(plugin.dllPath, {'n', 'e', 'w'}); },
       HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)},
  };
  // Counting up from 30 gives each row its own plugin and entry.
  int serial = 30;
  for (const Row& row : rows) {
    SeededPlugin plugin(serial++);
    std::vector<ExtRegistryItem> items = plugin.Items();
    ExtRemovalResult result;
    ASSERT_EQ(plugin.Remove(items, result), S_OK) << row.what;
    ASSERT_EQ(result.result, kCleanRemoved) << row.what;
    // The entry's folder, ending in a separator as the lambdas expect.
    std::wstring folder = QuarantineFolder() + result.entryId + L"\\";
    row.alter(folder, plugin);
    // Captured after alter, so in the "another file" row the 3 written bytes are what must stay.
    std::vector<BYTE> atPath = ReadFileBytes(plugin.dllPath);

    EXPECT_EQ(ext.restore(result.entryId), row.expected) << row.what;
    EXPECT_TRUE(plugin.BhoTree().empty()) << row.what;
    EXPECT_TRUE(plugin.ClassTree().empty()) << row.what;
    EXPECT_EQ(ReadFileBytes(plugin.dllPath), atPath) << row.what;
    // The entry is not marked restored: no restored.txt is left in its folder.
    EXPECT_FALSE(FileExists(folder + L"restored.txt")) << row.what;
    // Removes the copy left by the ..\x row; for the other rows there is nothing to delete.
    DeleteFileW((QuarantineFolder() + L"x").c_str());
  }
}

TEST_F(CompanionRefusalTest, UnsafeOrUnknownIdsAreRefused) {
  struct Row {
    const wchar_t* id;
    HRESULT expected;
  } rows[] = {
      {nullptr, E_INVALIDARG},
      {L"", E_INVALIDARG},
      {L"..", E_INVALIDARG},
      {L"..\\x", E_INVALIDARG},
      {L"a/b", E_INVALIDARG},
      {L"C:x", E_INVALIDARG},
      {L"20261212-000000-1-1 ", E_INVALIDARG},
      {L"19990101-000000-1-1", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
  };
  // Every unsafe form, including a well-formed id with a trailing space, is refused as
  // E_INVALIDARG. A well-formed id with no entry behind it gives ERROR_PATH_NOT_FOUND.
  for (const Row& row : rows) EXPECT_EQ(ext.restore(row.id), row.expected) << (row.id ? row.id : L"(null)");
}

// A value that cannot be deleted (its key is read-only) stops the removal after its entry was written and two
// keys were removed: the result says so, the DLL stays, and the entry puts back what was already removed.
TEST_F(CompanionRefusalTest, FailedDeletionKeepsTheEntry) {
  SeededPlugin plugin(40);
  KeyTree bho = plugin.BhoTree(), cls = plugin.ClassTree();
  // The HKEY_CURRENT_USER toolbar key in the form the named-security calls take.
  std::wstring locked = std::wstring(L"CURRENT_USER\\") + kToolbarKey;
  // Replaces the key's DACL with a single Everyone entry granting access. Protection keeps any
  // inherited entry from adding rights back.
  auto setDacl = [&](DWORD access) {
    EXPLICIT_ACCESS_W everyone = {};
    BuildExplicitAccessWithNameW(&everyone, const_cast<wchar_t*>(L"EVERYONE"), access, SET_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    SetEntriesInAclW(1, &everyone, nullptr, &acl);
    DWORD err = SetNamedSecurityInfoW(&locked[0], SE_REGISTRY_KEY,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, acl, nullptr);
    LocalFree(acl);
    return err;
  };
  // Read-only, so deleting the plugin's toolbar value below is denied.
  ASSERT_EQ(setDacl(KEY_READ), static_cast<DWORD>(ERROR_SUCCESS));

  std::vector<ExtRegistryItem> items = plugin.Items();
  ExtRemovalResult result;
  ASSERT_EQ(plugin.Remove(items, result), S_OK);
  EXPECT_EQ(result.result, kCleanNeedsSpecialTool);
  EXPECT_EQ(result.win32Error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The BHO and class keys were already deleted when the toolbar value failed, yet the entry was
  // written and is listed.
  EXPECT_TRUE(plugin.BhoTree().empty()) << "the items before the failing one went";
  EXPECT_TRUE(plugin.ClassTree().empty());
  EXPECT_EQ(ReadFileBytes(plugin.dllPath), plugin.dllBytes) << "the DLL goes only after every item";
  ASSERT_NE(result.entryId[0], L'\0');
  EXPECT_EQ(ListEntries().count(result.entryId), 1u);

  // Full access is given back so the restore can write the value again.
  ASSERT_EQ(setDacl(KEY_ALL_ACCESS), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(ext.restore(result.entryId), S_OK);
  EXPECT_EQ(plugin.BhoTree(), bho);
  // Restoring puts back both trees byte for byte as they were before the removal.
  EXPECT_EQ(plugin.ClassTree(), cls);
}

}  // namespace
}  // namespace exttest
