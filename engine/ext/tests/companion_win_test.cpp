// vplugext.dll loaded by its full path, as the engine loads it: removal and restore seen in the registry and
// on disk.
#include <aclapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <thread>

#include "engine/engine_api.h"
#include "engine/ext/tests/seeded_plugin_win.h"
#include "engine/tests/system_folder_twins_win.h"

namespace exttest {
namespace {

// kRestart is the result expected when the DLL is in use and is only scheduled for deletion at the
// next start.
constexpr LONG kRestart = kCleanNeedsRestart;
constexpr LONG kNotRemoved = kCleanNeedsSpecialTool;

class CompanionTest : public ::testing::Test {
protected:
  // Every test stops here when VPLUGEXT_DLL does not name a loadable DLL, before any export
  // pointer is called.
  void SetUp() override { ASSERT_TRUE(Companion::Get().module) << "VPLUGEXT_DLL not loadable"; }
  // A reference to the process-wide instance, so each fixture uses the one loaded module.
  const Companion& ext = Companion::Get();
};

TEST_F(CompanionTest, VersionAndFolder) {
  EXPECT_EQ(ext.version(), kCompanionVersion);
  wchar_t common[MAX_PATH] = {};
  ASSERT_HRESULT_SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common));
  // The quarantine folder is expected under the all-users application data folder, with a trailing
  // backslash.
  std::wstring expected = std::wstring(common) + L"\\vplug_quarantine\\";
  wchar_t buffer[MAX_PATH];
  ASSERT_EQ(ext.folder(buffer, MAX_PATH), S_OK);
  EXPECT_EQ(std::wstring(buffer), expected);
  // Exact fit needs room for the terminator.
  EXPECT_EQ(ext.folder(buffer, static_cast<DWORD>(expected.size())), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  // Room for the text plus its terminating NUL succeeds; a buffer of exactly expected.size() units
  // is one short.
  EXPECT_EQ(ext.folder(buffer, static_cast<DWORD>(expected.size() + 1)), S_OK);
  // A null buffer is refused with E_POINTER even when the size is ample.
  EXPECT_EQ(ext.folder(nullptr, MAX_PATH), E_POINTER);
}

TEST_F(CompanionTest, QuarantinesAndRestoresABrowserHelperByteForByte) {
  SeededPlugin plugin(1);
  // Both trees are snapshotted before removal, so the restore can be compared with them exactly.
  KeyTree bho = plugin.BhoTree(), cls = plugin.ClassTree();
  ASSERT_EQ(cls.size(), 4u);  // the class key, InprocServer32, Implemented Categories and its category
  std::vector<ExtRegistryItem> items = plugin.Items();
  ExtRemovalResult result;
  ASSERT_EQ(plugin.Remove(items, result), S_OK);
  EXPECT_EQ(result.result, kCleanRemoved);
  EXPECT_EQ(result.win32Error, 0u);
  EXPECT_TRUE(plugin.BhoTree().empty());
  EXPECT_TRUE(plugin.ClassTree().empty());
  // The toolbar key's own values, by name: the removal must delete only the value named by the
  // plug-in's CLSID.
  ValueMap toolbar = Tree(HKEY_CURRENT_USER, kToolbarKey)[L""];
  EXPECT_EQ(toolbar.count(plugin.clsid), 0u);
  EXPECT_EQ(toolbar.count(L"Keep"), 1u) << "a value beside the removed one stays";
  EXPECT_FALSE(FileExists(plugin.dllPath));

  auto entries = ListEntries();
  ASSERT_EQ(entries.count(result.entryId), 1u);
  const ListedEntry& entry = entries[result.entryId];
  // The entry keeps the number and threat name given at removal, along with the DLL's original
  // path.
  EXPECT_EQ(entry.number, -42);
  EXPECT_EQ(entry.name, L"Trojan.Synthetic.Clicker");
  EXPECT_EQ(entry.dllPath, plugin.dllPath);
  EXPECT_FALSE(entry.restored);
  // An entry's folder is the quarantine folder plus the entry id and a backslash, and the DLL copy
  // inside it is dll.bin.
  EXPECT_EQ(entry.folder, QuarantineFolder() + result.entryId + L"\\");
  EXPECT_EQ(ReadFileBytes(entry.folder + L"dll.bin"), plugin.dllBytes);

  ASSERT_EQ(ext.restore(result.entryId), S_OK);
  EXPECT_EQ(plugin.BhoTree(), bho);
  EXPECT_EQ(plugin.ClassTree(), cls);
  // The restored toolbar value must come back with its type as well as its bytes: REG_BINARY 09 08
  // 07.
  EXPECT_EQ(Tree(HKEY_CURRENT_USER, kToolbarKey)[L""][plugin.clsid],
            std::make_tuple(DWORD(REG_BINARY), std::vector<BYTE>{9, 8, 7}));
  EXPECT_EQ(ReadFileBytes(plugin.dllPath), plugin.dllBytes);
  EXPECT_TRUE(ListEntries()[result.entryId].restored);

  // A second restore is refused and changes nothing.
  DeleteFileW(plugin.dllPath.c_str());
  // The DLL is deleted first, so a restore that went ahead would recreate it; the check after the
  // call shows that it does not.
  EXPECT_EQ(ext.restore(result.entryId), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(FileExists(plugin.dllPath));
}

TEST_F(CompanionTest, KeepsTheDllWhenAskedAndRecordsMissingItems) {
  SeededPlugin plugin(2);
  std::wstring gone = plugin.classKey + L"-absent";
  // An absent key and an absent value are listed beside the real BHO key; the removal must still
  // report kCleanRemoved, and it records them as missing.
  std::vector<ExtRegistryItem> items = {{1, 0, gone.c_str(), nullptr, TRUE},
                                        {2, 0, kToolbarKey, L"no such value", FALSE},
                                        {1, 0, plugin.bhoKey.c_str(), nullptr, TRUE}};
  ExtRemovalResult result;
  // The third argument, FALSE, asks for the DLL to stay on disk.
  ASSERT_EQ(plugin.Remove(items, result, FALSE), S_OK);
  EXPECT_EQ(result.result, kCleanRemoved);
  EXPECT_EQ(ReadFileBytes(plugin.dllPath), plugin.dllBytes) << "deleteDll FALSE keeps the file";
  EXPECT_TRUE(plugin.BhoTree().empty());
  EXPECT_FALSE(plugin.ClassTree().empty()) << "not an item of this removal";

  // The DLL was never removed, so restore finds identical bytes at its path and goes on instead of
  // refusing.
  ASSERT_EQ(ext.restore(result.entryId), S_OK) << "the identical file at the path is kept";
  EXPECT_FALSE(plugin.BhoTree().empty());
  // Hive 1 items are read back from HKEY_LOCAL_MACHINE and hive 2 items from HKEY_CURRENT_USER.
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, gone).empty()) << "a missing item is not created";
  EXPECT_EQ(Tree(HKEY_CURRENT_USER, kToolbarKey)[L""].count(L"no such value"), 0u);
}

// On 64-bit Windows a 32-bit view item is removed and put back in that view only. 32-bit Windows has one view,
// which both flags name (as XP ignores them): the item is that key.
TEST_F(CompanionTest, ThirtyTwoBitViewItemStaysInItsView) {
  // On 32-bit Windows both view flags reach the single registry, so the 64-bit view checks below
  // see the seeded key.
  const bool twoViews = On64BitWindows();
  SeededPlugin plugin(3, KEY_WOW64_32KEY);
  KeyTree cls = plugin.ClassTree();
  ASSERT_FALSE(cls.empty());
  ASSERT_EQ(Tree(HKEY_LOCAL_MACHINE, plugin.classKey, KEY_WOW64_64KEY).empty(), twoViews)
      << (twoViews ? "seeded in the 32-bit view only" : "one view");
  // View 2 names the 32-bit view that the plug-in was seeded in.
  std::vector<ExtRegistryItem> items = {{1, 2, plugin.classKey.c_str(), nullptr, TRUE}};
  ExtRemovalResult result;
  ASSERT_EQ(plugin.Remove(items, result), S_OK);
  EXPECT_EQ(result.result, kCleanRemoved);
  EXPECT_TRUE(plugin.ClassTree().empty());
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, plugin.classKey, KEY_WOW64_64KEY).empty());
  ASSERT_EQ(ext.restore(result.entryId), S_OK);
  EXPECT_EQ(plugin.ClassTree(), cls);
  // On 64-bit Windows the 64-bit view is empty again after restore, so the key went back to its
  // own view only.
  EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, plugin.classKey, KEY_WOW64_64KEY).empty(), twoViews);
}

// A DLL in System32 named by a 64-bit view registration. A 32-bit companion on 64-bit Windows sees SysWOW64's
// file of that name through the redirector; it must copy, delete and put back the real System32 file and
// leave the 32-bit twin alone. On 32-bit Windows the registration is in the one view and there is no twin.
TEST_F(CompanionTest, SystemFolderDllOfThe64BitViewIsTheOneRemovedAndRestored) {
  // The process id in the name keeps runs of this test from sharing a System32 file; the two
  // copies differ in size and fill byte, so it shows which one was copied.
  SystemFolderTwins files(L"tessaro-ext-sys-" + std::to_wstring(GetCurrentProcessId()) + L".dll",
                          std::vector<BYTE>(5000, 0x64), std::vector<BYTE>(700, 0x32));
  ASSERT_TRUE(files.written);
  ASSERT_EQ(files.HasTwin(), On64BitWindows());
  SeededPlugin plugin(7, SeedViewFlag(KEY_WOW64_64KEY));
  std::vector<ExtRegistryItem> items = {{1, plugin.ViewNumber(), plugin.classKey.c_str(), nullptr, TRUE}};
  // Built by hand so that the DLL path is the System32 file instead of the plug-in's own DLL.
  ExtRemoval removal = {sizeof(ExtRemoval), -42, L"Trojan.Synthetic.Clicker", files.path.c_str(), TRUE, items.data(),
                        static_cast<DWORD>(items.size()), plugin.ViewNumber()};
  ExtRemovalResult result = {};
  ASSERT_EQ(ext.remove(&removal, &result), S_OK);
  EXPECT_EQ(result.result, kCleanRemoved);
  bool exists = true;
  // Real also reports, through the flag, whether the System32 file exists.
  files.Real(&exists);
  EXPECT_FALSE(exists) << "the System32 file goes";
  if (files.HasTwin()) EXPECT_EQ(files.Twin(), files.twinBytes) << "its SysWOW64 twin stays";
  // The quarantined copy must hold the 5000 bytes of 0x64 from System32, not the 700-byte twin.
  EXPECT_EQ(ReadFileBytes(QuarantineFolder() + result.entryId + L"\\dll.bin"), files.realBytes);

  ASSERT_EQ(ext.restore(result.entryId), S_OK);
  EXPECT_EQ(files.Real(), files.realBytes);
  if (files.HasTwin()) EXPECT_EQ(files.Twin(), files.twinBytes);
  EXPECT_FALSE(plugin.ClassTree().empty());
}

// PendingFileRenameOperations of the prefix, put back as it was when the test ends.
std::vector<BYTE> MultiSz(std::initializer_list<std::wstring> strings) {
  std::wstring joined;
  // Each string gets its own NUL, so an empty string adds a single NUL: this is how a deletion
  // pair's empty target is written.
  for (const std::wstring& s : strings) joined += s + L'\0';
  return Bytes(joined);  // and the list's terminator
}

// Saves the value at construction; at destruction it writes the saved value back, or deletes it if
// there was none before.
class PendingRenames {
public:
  PendingRenames() { m_had = Read(m_saved); }
  ~PendingRenames() {
    if (m_had) Write(m_saved); else Remove();
  }
  static bool Read(std::vector<BYTE>& bytes) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    // Values of up to 65536 bytes fit here; when the query fails, bytes is left empty and false is
    // returned.
    BYTE data[65536];
    DWORD type = 0, length = sizeof data;
    bool ok = RegQueryValueExW(key, kValue, nullptr, &type, data, &length) == ERROR_SUCCESS;
    RegCloseKey(key);
    bytes.assign(data, data + (ok ? length : 0));
    return ok;
  }
  static void Write(const std::vector<BYTE>& bytes) { SetValue(HKEY_LOCAL_MACHINE, kKey, kValue, REG_MULTI_SZ, bytes); }
  static void Remove() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kValue);
    RegCloseKey(key);
  }

private:
  static constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  static constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
  bool m_had = false;
  std::vector<BYTE> m_saved;
};

TEST_F(CompanionTest, LoadedDllIsDeletedAtNextStartAndRestoreCancelsOnlyThat) {
  PendingRenames guard;
  SeededPlugin plugin(4);
  // Pairs of other programs, one a rename, one with a lower-case drive, and two that delete the plug-in's own
  // DLL (one spelt exactly as MoveFileExW writes it): restore keeps them all byte for byte.
  std::wstring lower = plugin.dllPath;
  // towlower of each unit gives another program's spelling of the same path with a lower-case
  // drive letter, which restore must not take for the companion's own pair.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  // The pairs are a.tmp deleted, b.tmp renamed to c.tmp, and two deletions of the plug-in DLL, one
  // spelt exactly and one lower-cased.
  std::vector<BYTE> others =
      MultiSz({L"\\??\\C:\\other\\a.tmp", L"", L"\\??\\c:\\other\\b.tmp", L"\\??\\C:\\other\\c.tmp",
               L"\\??\\" + plugin.dllPath, L"", L"\\??\\" + lower, L""});
  PendingRenames::Write(others);

  // A loadable DLL is copied to the plug-in's path and loaded, so the file is in use when the
  // removal tries to delete it.
  ASSERT_TRUE(CopyFileW(PathFromEnvironment("VPLUGEXT_TEST_DLL").c_str(), plugin.dllPath.c_str(), FALSE));
  plugin.dllBytes = ReadFileBytes(plugin.dllPath);
  HMODULE loaded = LoadLibraryW(plugin.dllPath.c_str());
  ASSERT_TRUE(loaded);

  std::vector<ExtRegistryItem> items = plugin.Items();
  ExtRemovalResult result;
  ASSERT_EQ(plugin.Remove(items, result), S_OK);
  EXPECT_EQ(result.result, kRestart);
  EXPECT_TRUE(plugin.ClassTree().empty());
  EXPECT_TRUE(FileExists(plugin.dllPath)) << "in use: it goes at the next start";
  // The scheduled deletion is written down in reboot-delete.txt in the entry's folder.
  EXPECT_TRUE(FileExists(QuarantineFolder() + result.entryId + L"\\reboot-delete.txt"));
  std::vector<BYTE> pending;
  ASSERT_TRUE(PendingRenames::Read(pending));
  std::wstring ours = L"\\??\\" + plugin.dllPath;
  // The value's bytes are read as UTF-16, giving pending.size()/2 units.
  std::wstring text(reinterpret_cast<const wchar_t*>(pending.data()), pending.size() / 2);
  // The searched text is the NT path, its own NUL from c_str() and one more NUL: the source
  // followed by an empty target.
  EXPECT_NE(text.find(std::wstring(ours.c_str(), ours.size() + 1) + L'\0'), std::wstring::npos)
      << "a deletion pair (empty target) for the DLL";
  // The last two bytes of others are the list's final NUL; without them, both sides show the old
  // pairs coming first, with the new pair appended after them.
  EXPECT_EQ(std::vector<BYTE>(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(others.size()) - 2),
            std::vector<BYTE>(others.begin(), others.end() - 2))
      << "the pairs that were there come first, unchanged";

  ASSERT_EQ(ext.restore(result.entryId), S_OK);
  ASSERT_TRUE(PendingRenames::Read(pending));
  // Of the two exact deletion pairs for the DLL, only the one the companion added is taken out,
  // and the value matches the original byte for byte.
  EXPECT_EQ(pending, others);
  EXPECT_EQ(ReadFileBytes(plugin.dllPath), plugin.dllBytes);
  EXPECT_FALSE(plugin.ClassTree().empty());
  // The DLL is freed only after the restore, so it stays in use throughout the removal and the
  // restore.
  FreeLibrary(loaded);
}

// Both removals run in one process and may start in the same second, yet each must get its own id
// and its own entry.
TEST_F(CompanionTest, ConcurrentRemovalsGetDistinctEntries) {
  SeededPlugin first(5), second(6);
  std::vector<ExtRegistryItem> itemsA = {{1, 0, first.classKey.c_str(), nullptr, TRUE}};
  std::vector<ExtRegistryItem> itemsB = {{1, 0, second.classKey.c_str(), nullptr, TRUE}};
  ExtRemoval a = first.Removal(itemsA), b = second.Removal(itemsB);
  ExtRemovalResult resultA = {}, resultB = {};
  HRESULT hrA = E_FAIL, hrB = E_FAIL;
  // The lambdas capture by reference, and the results are read only after both joins.
  std::thread one([&] { hrA = ext.remove(&a, &resultA); });
  std::thread two([&] { hrB = ext.remove(&b, &resultB); });
  one.join();
  two.join();
  ASSERT_EQ(hrA, S_OK);
  ASSERT_EQ(hrB, S_OK);
  EXPECT_EQ(resultA.result, kCleanRemoved);
  EXPECT_EQ(resultB.result, kCleanRemoved);
  EXPECT_NE(std::wstring(resultA.entryId), std::wstring(resultB.entryId));
  EXPECT_TRUE(first.ClassTree().empty());
  EXPECT_TRUE(second.ClassTree().empty());
  auto entries = ListEntries();
  EXPECT_EQ(entries[resultA.entryId].dllPath, first.dllPath);
  EXPECT_EQ(entries[resultB.entryId].dllPath, second.dllPath);
}

}  // namespace
}  // namespace exttest
