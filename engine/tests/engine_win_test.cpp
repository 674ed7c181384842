// The real engine under Wine: browser helper objects seeded in the registry are scanned, cleaned into the
// quarantine and restored from it; bad engine files make "f" refuse.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/digest/md5.h"
#include "engine/ext/companion_api_win.h"
#include "engine/library/library_writer.h"
#include "engine/tests/engine_harness_win.h"
#include "engine/tests/registry_files_win.h"
#include "engine/tests/system_folder_twins_win.h"
#include "tests/ui/ui_driver_win.h"

namespace engine_test {
namespace {

// These are registry paths under HKEY_LOCAL_MACHINE, each followed by a CLSID string: the helper's
// registration and its class.
const wchar_t kBhoRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
const wchar_t kClassRoot[] = L"Software\\Classes\\CLSID\\";

// Synthetic classes, made for these tests only.
const wchar_t kByClsid[] = L"{7e57e001-0000-4c11-8a00-00000000e001}";
const wchar_t kByMd5[] = L"{7e57e002-0000-4c11-8a00-00000000e002}";
const wchar_t kUnknown[] = L"{7e57e003-0000-4c11-8a00-00000000e003}";
const wchar_t kLoaded[] = L"{7e57e004-0000-4c11-8a00-00000000e004}";
const wchar_t kOverridden[] = L"{7e57e005-0000-4c11-8a00-00000000e005}";
const wchar_t kSharedServer[] = L"{7e57e006-0000-4c11-8a00-00000000e006}";  // no browser place names it
const wchar_t kSystemFolder[] = L"{7e57e007-0000-4c11-8a00-00000000e007}";

// Parses the braced CLSID text and copies the GUID's 16 bytes in memory order, the form passed as
// a kClsid library key.
pluginlib::Bytes16 ClsidBytes(const wchar_t* text) {
  GUID guid = {};
  CLSIDFromString(const_cast<LPOLESTR>(text), &guid);
  pluginlib::Bytes16 bytes;
  std::memcpy(bytes.data(), &guid, bytes.size());
  return bytes;
}

// Produces 302 bytes: "MZ", then 300 bytes each equal to the tag character at i modulo the tag
// length plus i, wrapping within a byte. For tag "ab" they begin 'a', 'b'+1, 'a'+2. Different tags
// give different contents and so different MD5 digests.
std::vector<BYTE> DllBytes(const char* tag) {
  std::vector<BYTE> bytes = {'M', 'Z'};
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<BYTE>(tag[i % std::strlen(tag)] + i));
  return bytes;
}

// Every entry shares the type, maker and description that the first test checks; only the number,
// level, name and single key vary.
pluginlib::Entry MakeEntry(int32_t number, uint32_t level, const wchar_t* name, pluginlib::Key key) {
  pluginlib::Entry e;
  e.number = number;
  e.level = level;
  e.name = Str(name);
  e.type = Str(L"BHO");
  e.maker = Str(L"Synthetic Maker");
  e.description = Str(L"Invented for the engine tests.");
  e.keys.push_back(key);
  return e;
}

// What "e" says of one quarantine entry.
struct ListedEntry {
  // id is the text GetQuarantineEntry returned; found and dll are filled in by FindListedEntry.
  std::wstring id;
  bool found = false;
  std::wstring dll;
};

// Returns TRUE for every entry, matching or not, and records the DLL path of the entry whose id
// matches, storing a null path as empty.
BOOL __stdcall FindListedEntry(const ExtQuarantineEntry* entry, void* context) {
  auto* listed = static_cast<ListedEntry*>(context);
  if (listed->id == entry->entryId) {
    listed->found = true;
    listed->dll = entry->dllPath ? entry->dllPath : L"";
  }
  return TRUE;
}

// The path of a real, loadable DLL named by SAMPLE_DLL, used wherever a module must actually load.
std::wstring SampleDll() { return ui::WindowsPath(ui::Env("SAMPLE_DLL")); }

// Whether Session Manager holds a delete-at-start pair for path.
bool PendingDeletionOf(const std::wstring& path) {
  // Reads the Session Manager key's own values, found under the tree's empty subpath.
  KeyTree tree = Tree(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager");
  auto it = tree[L""].find(L"PendingFileRenameOperations");
  if (it == tree[L""].end()) return false;
  // The value's raw bytes are decoded below as little-endian UTF-16 and split at each NUL.
  const std::vector<BYTE>& bytes = std::get<1>(it->second);
  std::vector<std::wstring> strings;
  std::wstring current;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wchar_t ch = static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
    if (ch) current += ch;
    else {
      strings.push_back(current);
      current.clear();
    }
  }
  for (size_t i = 0; i + 1 < strings.size(); i += 2)
    if (strings[i].size() > 4 && lstrcmpiW(strings[i].c_str() + 4, path.c_str()) == 0 && strings[i + 1].empty())
      return true;
  return false;
}

class EngineTest : public ::testing::Test {
protected:
  // COM is initialized for CLSIDFromString. The plug-in files live inside the engine's scratch
  // folder, so they are removed with it.
  void SetUp() override {
    CoInitialize(nullptr);
    files = folder.path() + L"plugins\\";
    CreateDirectoryW(files.c_str(), nullptr);
  }
  void TearDown() override {
    // Engines are shut down and the module freed before each CLSID passed to Seed loses both its
    // registration and its class tree.
    folder.Unload();
    for (const std::wstring& clsid : seeded) {
      DeleteTree(HKEY_LOCAL_MACHINE, kBhoRoot + clsid);
      DeleteTree(HKEY_LOCAL_MACHINE, kClassRoot + clsid);
    }
    CoUninitialize();
  }

  // A browser helper object: its key, its class with a few values of several types, and its DLL.
  std::wstring Seed(const wchar_t* clsid, const wchar_t* fileName, const std::vector<BYTE>& bytes) {
    // Empty bytes write no file, leaving the caller to supply one at the returned path. The class
    // receives string, binary and multi-string values so that a restore can be compared type by
    // type and byte by byte.
    const std::wstring dll = files + fileName;
    if (!bytes.empty()) WriteFileBytes(dll, bytes);
    const std::wstring classKey = kClassRoot + std::wstring(clsid);
    // NoExplorer is DWORD 1 given as little-endian bytes.
    SetValue(HKEY_LOCAL_MACHINE, kBhoRoot + std::wstring(clsid), L"NoExplorer", REG_DWORD, {1, 0, 0, 0});
    SetValue(HKEY_LOCAL_MACHINE, classKey, nullptr, REG_SZ, Bytes(L"Seeded helper"));
    SetValue(HKEY_LOCAL_MACHINE, classKey, L"Blob", REG_BINARY, {0, 1, 2, 0xfe, 0xff});
    // The five characters are a, NUL, b, NUL, NUL: the list a, b with its closing empty string.
    SetValue(HKEY_LOCAL_MACHINE, classKey, L"List", REG_MULTI_SZ, Bytes(std::wstring(L"a\0b\0\0", 5), true));
    SetValue(HKEY_LOCAL_MACHINE, classKey + L"\\InprocServer32", nullptr, REG_SZ, Bytes(dll));
    SetValue(HKEY_LOCAL_MACHINE, classKey + L"\\InprocServer32", L"ThreadingModel", REG_SZ, Bytes(L"Apartment"));
    // The CLSID is recorded so TearDown deletes its keys.
    seeded.push_back(clsid);
    return dll;
  }

  // The registration and the class key tree, as names, types and bytes.
  std::pair<KeyTree, KeyTree> Snapshot(const wchar_t* clsid) {
    return {Tree(HKEY_LOCAL_MACHINE, kBhoRoot + std::wstring(clsid)),
            Tree(HKEY_LOCAL_MACHINE, kClassRoot + std::wstring(clsid))};
  }

  // Waits up to 120000 ms for the pass. Returns null when the factory fails, leaving its last
  // error for the caller to report.
  IPluginEngine* RunPass(RecordingCallback* cb) {
    IPluginEngine* engine = folder.MakeEngine();
    if (!engine) return nullptr;
    cb->engine = engine;
    EXPECT_EQ(engine->SetCallback(cb, 0), S_OK);
    EXPECT_EQ(engine->Start(0), S_OK);
    EXPECT_EQ(engine->WaitForFinish(120000), S_OK);
    return engine;
  }

  // Lookup is by DLL path because unknown plug-ins get negative numbers chosen by the engine.
  const FoundPlugin* FoundBy(const RecordingCallback& cb, const std::wstring& path) {
    for (const FoundPlugin& p : cb.found)
      if (p.path == path) return &p;
    return nullptr;
  }

  EngineFolder folder;
  std::wstring files;
  std::vector<std::wstring> seeded;
};

TEST_F(EngineTest, ScansCleansAndRestoresByteForByte) {
  // b.dll's MD5 is the key for 3002 and kByClsid is the key for 3001; c.dll matches neither.
  const std::vector<BYTE> md5Bytes = DllBytes("by-md5");
  const RezIru::Md5Digest md5 = RezIru::Md5Of(md5Bytes.data(), md5Bytes.size());
  pluginlib::Library library;
  library.entries.push_back(
      MakeEntry(3001, 5, L"恶意插件.按类标识", {pluginlib::KeyKind::kClsid, ClsidBytes(kByClsid), {}}));
  library.entries.push_back(MakeEntry(3002, 4, L"Malware.ByDigest", {pluginlib::KeyKind::kMd5, md5, {}}));
  folder.WriteLibrary(library);

  const std::vector<BYTE> clsidBytes = DllBytes("by-clsid");
  const std::wstring dllA = Seed(kByClsid, L"a.dll", clsidBytes);
  const std::wstring dllB = Seed(kByMd5, L"b.dll", md5Bytes);
  const std::wstring dllC = Seed(kUnknown, L"c.dll", DllBytes("unknown"));
  // These snapshots are what the restore and the untouched unknown helper are compared against.
  const auto beforeA = Snapshot(kByClsid);
  const auto beforeC = Snapshot(kUnknown);

  RecordingCallback cb;
  IPluginEngine* engine = RunPass(&cb);
  // If the factory failed, the assertion message shows its last error.
  ASSERT_TRUE(engine) << GetLastError();

  // Order: begin, progress, the finds, complete, a result per cleaned plug-in, finished; one engine thread.
  ASSERT_GE(cb.events.size(), 8u);
  EXPECT_EQ(cb.events.front(), "begin");
  EXPECT_EQ(cb.events[1], "progress");
  EXPECT_EQ(cb.events.back(), "finished");
  auto complete = std::find(cb.events.begin(), cb.events.end(), "complete");
  ASSERT_NE(complete, cb.events.end());
  // Exactly two cleans follow complete: 3001 at level 5 and 3002 at level 4. The unknown plug-in
  // at level 3 is not selected by OnScanState.
  EXPECT_EQ(std::count_if(complete, cb.events.end(), [](const std::string& e) { return e.rfind("clean", 0) == 0; }), 2);
  EXPECT_GT(cb.scanningCalls, 0);
  // Every recorded thread id equals the first one, and that thread is not the test's own.
  EXPECT_EQ(std::count(cb.threads.begin(), cb.threads.end(), cb.threads.front()),
            static_cast<long>(cb.threads.size()));
  EXPECT_NE(cb.threads.front(), GetCurrentThreadId());

  const FoundPlugin* a = FoundBy(cb, dllA);
  const FoundPlugin* b = FoundBy(cb, dllB);
  const FoundPlugin* c = FoundBy(cb, dllC);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->number, 3001);
  EXPECT_EQ(a->level, 5u);
  EXPECT_EQ(a->name, L"恶意插件.按类标识");
  EXPECT_EQ(a->maker, L"Synthetic Maker");
  EXPECT_EQ(a->type, L"BHO");
  EXPECT_EQ(a->description, L"Invented for the engine tests.");
  EXPECT_EQ(b->number, 3002);
  EXPECT_EQ(b->level, 4u);
  // The unknown DLL is still reported, with a negative number, level 3 and its file name as its
  // name.
  EXPECT_LT(c->number, 0);
  EXPECT_EQ(c->level, 3u);
  EXPECT_EQ(c->name, L"c.dll");  // no version resource: the file name
  EXPECT_EQ(c->type, L"浏览器辅助对象");

  EXPECT_EQ(cb.cleanCall, S_OK);
  // Both cleaned plug-ins report kCleanRemoved, and the unknown one has no result at all.
  EXPECT_EQ(cb.results[3001], kCleanRemoved);
  EXPECT_EQ(cb.results[3002], kCleanRemoved);
  EXPECT_EQ(cb.results.count(c->number), 0u);

  // Removed: the registrations and the file; the unknown one untouched.
  EXPECT_EQ(GetFileAttributesW(dllA.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(dllB.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, kBhoRoot + std::wstring(kByClsid)).empty());
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, kClassRoot + std::wstring(kByClsid)).empty());
  EXPECT_NE(GetFileAttributesW(dllC.c_str()), INVALID_FILE_ATTRIBUTES);
  // The unknown helper's registration and class still equal the snapshot taken before the scan.
  EXPECT_EQ(Snapshot(kUnknown), beforeC);

  // The quarantine entry is listed by "e" and put back by "g", byte for byte.
  wchar_t entry[64] = {};
  // GetQuarantineEntry writes the entry's id into the 64-character buffer.
  ASSERT_EQ(engine->GetQuarantineEntry(3001, entry, 64), S_OK);
  ASSERT_NE(entry[0], L'\0');
  ListedEntry listed;
  listed.id = entry;
  // Both exports are looked up in the loaded engine module: e enumerates the quarantine through a
  // callback, and g restores one entry by id.
  auto e = reinterpret_cast<HRESULT(__stdcall*)(ExtEnumCallback, void*)>(
      reinterpret_cast<void*>(GetProcAddress(folder.module(), "e")));
  auto g = reinterpret_cast<HRESULT(__stdcall*)(const wchar_t*)>(
      reinterpret_cast<void*>(GetProcAddress(folder.module(), "g")));
  ASSERT_TRUE(e && g);
  ASSERT_EQ(e(&FindListedEntry, &listed), S_OK);
  EXPECT_TRUE(listed.found);
  // The listed entry carries dllA's path.
  EXPECT_EQ(listed.dll, dllA);

  ASSERT_EQ(g(entry), S_OK);
  // The restored file and both registry trees equal their state before the scan.
  EXPECT_EQ(ReadFileBytes(dllA), clsidBytes);
  EXPECT_EQ(Snapshot(kByClsid), beforeA);
}

TEST_F(EngineTest, LoadedDllIsDeletedAtTheNextStartAndRestoreCancelsThat) {
  pluginlib::Library library;
  library.entries.push_back(
      MakeEntry(3004, 5, L"Malware.Loaded", {pluginlib::KeyKind::kClsid, ClsidBytes(kLoaded), {}}));
  folder.WriteLibrary(library);
  // Seed writes no file here. A real DLL is copied in and loaded so that the file is in use during
  // the clean.
  const std::wstring dll = Seed(kLoaded, L"loaded.dll", {});
  ASSERT_TRUE(CopyFileW(SampleDll().c_str(), dll.c_str(), FALSE));
  HMODULE loaded = LoadLibraryW(dll.c_str());
  ASSERT_TRUE(loaded);

  RecordingCallback cb;
  IPluginEngine* engine = RunPass(&cb);
  ASSERT_TRUE(engine);
  // The registration goes at once, but the loaded file is only queued for deletion at the next
  // start.
  EXPECT_EQ(cb.results[3004], kCleanNeedsRestart);
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, kBhoRoot + std::wstring(kLoaded)).empty());
  EXPECT_TRUE(PendingDeletionOf(dll));

  wchar_t entry[64] = {};
  ASSERT_EQ(engine->GetQuarantineEntry(3004, entry, 64), S_OK);
  auto g = reinterpret_cast<HRESULT(__stdcall*)(const wchar_t*)>(
      reinterpret_cast<void*>(GetProcAddress(folder.module(), "g")));
  // Restoring the entry removes the queued deletion and brings the registration back.
  ASSERT_EQ(g(entry), S_OK);
  EXPECT_FALSE(PendingDeletionOf(dll));
  EXPECT_FALSE(Tree(HKEY_LOCAL_MACHINE, kBhoRoot + std::wstring(kLoaded)).empty());
  // The test unloads its own copy and then deletes the file itself.
  FreeLibrary(loaded);
  DeleteFileW(dll.c_str());
}

// A user's class registration that hijacks a machine-wide helper: the clean-up takes the user's class and its
// DLL, and leaves the helper's registration serving the machine's DLL again.
TEST_F(EngineTest, UserOverrideOfALegitimateClassLosesOnlyTheOverride) {
  const std::vector<BYTE> hijackBytes = DllBytes("hijack");
  const RezIru::Md5Digest md5 = RezIru::Md5Of(hijackBytes.data(), hijackBytes.size());
  pluginlib::Library library;
  library.entries.push_back(MakeEntry(3005, 5, L"Hijacker.ByDigest", {pluginlib::KeyKind::kMd5, md5, {}}));
  folder.WriteLibrary(library);
  const std::wstring legit = Seed(kOverridden, L"legit.dll", DllBytes("legit"));
  const std::wstring hijack = files + L"hijack.dll";
  WriteFileBytes(hijack, hijackBytes);
  // A per-user class with the same CLSID points InprocServer32 at the hijacking DLL, whose MD5 is
  // the library key.
  const std::wstring userClass = kClassRoot + std::wstring(kOverridden);
  SetValue(HKEY_CURRENT_USER, userClass + L"\\InprocServer32", nullptr, REG_SZ, Bytes(hijack));
  const auto machineBefore = Snapshot(kOverridden);

  RecordingCallback cb;
  IPluginEngine* engine = RunPass(&cb);
  // The user class is deleted before any ASSERT can return, because TearDown only removes
  // HKEY_LOCAL_MACHINE keys.
  DeleteTree(HKEY_CURRENT_USER, userClass);
  ASSERT_TRUE(engine);
  EXPECT_EQ(cb.results[3005], kCleanRemoved);
  EXPECT_TRUE(Tree(HKEY_CURRENT_USER, userClass).empty());
  // The machine registration and class match their earlier state, legit.dll keeps its bytes, and
  // hijack.dll is gone.
  EXPECT_EQ(Snapshot(kOverridden), machineBefore);
  EXPECT_FALSE(FileExists(hijack));
  EXPECT_EQ(ReadFileBytes(legit), DllBytes("legit"));
}

// A DLL that also serves a class no browser place names (a shell extension, say): the plug-in's registration
// and class go, the file and the other class stay.
TEST_F(EngineTest, DllServingAnotherClassStays) {
  pluginlib::Library library;
  library.entries.push_back(
      MakeEntry(3006, 5, L"Malware.SharedServer", {pluginlib::KeyKind::kClsid, ClsidBytes(kByClsid), {}}));
  folder.WriteLibrary(library);
  const std::wstring dll = Seed(kByClsid, L"shared.dll", DllBytes("shared"));
  const std::wstring otherClass = kClassRoot + std::wstring(kSharedServer);
  // The other class names the same DLL in quotes. It is added to seeded so that TearDown removes
  // it.
  SetValue(HKEY_LOCAL_MACHINE, otherClass + L"\\InprocServer32", nullptr, REG_SZ, Bytes(L"\"" + dll + L"\""));
  seeded.push_back(kSharedServer);
  const KeyTree otherBefore = Tree(HKEY_LOCAL_MACHINE, otherClass);

  RecordingCallback cb;
  ASSERT_TRUE(RunPass(&cb));
  EXPECT_EQ(cb.results[3006], kCleanRemoved);
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, kBhoRoot + std::wstring(kByClsid)).empty());
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, kClassRoot + std::wstring(kByClsid)).empty());
  EXPECT_EQ(ReadFileBytes(dll), DllBytes("shared")) << "another class still serves it";
  EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, otherClass), otherBefore);
}

// A helper registered in the 64-bit view whose DLL lies in System32. The i686 engine on 64-bit Windows sees
// SysWOW64's file of that name through the redirector: the clean-up and the restore must act on System32's own
// file and leave the 32-bit twin alone. On 32-bit Windows the registration is in the one view and has no twin.
TEST_F(EngineTest, SystemFolderHelperOfThe64BitViewIsRemovedAndRestoredThere) {
  // Every key below is written, read and deleted with this view, so the clean-up is checked in the
  // same view the helper was seeded in.
  const REGSAM view = SeedViewFlag(KEY_WOW64_64KEY);
  // Including the process id makes the file name unique to this process.
  const std::wstring name = L"tessaro-eng-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
  SystemFolderTwins files(name, DllBytes("system32"), DllBytes("syswow64"));
  ASSERT_TRUE(files.written);
  const std::wstring bho = kBhoRoot + std::wstring(kSystemFolder), cls = kClassRoot + std::wstring(kSystemFolder);
  // Keys deletes both trees in view on every exit, early ASSERT returns included; TearDown's
  // deletions pass no view.
  struct Keys {
    std::wstring bho, cls;
    REGSAM view;
    ~Keys() {
      DeleteTree(HKEY_LOCAL_MACHINE, bho, view);
      DeleteTree(HKEY_LOCAL_MACHINE, cls, view);
    }
  } keys{bho, cls, view};
  SetValue(HKEY_LOCAL_MACHINE, bho, L"NoExplorer", REG_DWORD, {1, 0, 0, 0}, view);
  // The class names the DLL through %SystemRoot%\System32 in an expandable string.
  SetValue(HKEY_LOCAL_MACHINE, cls + L"\\InprocServer32", nullptr, REG_EXPAND_SZ,
           Bytes(L"%SystemRoot%\\System32\\" + name), view);
  const KeyTree classBefore = Tree(HKEY_LOCAL_MACHINE, cls, view);
  pluginlib::Library library;
  library.entries.push_back(
      MakeEntry(3007, 5, L"Malware.System32", {pluginlib::KeyKind::kClsid, ClsidBytes(kSystemFolder), {}}));
  folder.WriteLibrary(library);

  RecordingCallback cb;
  IPluginEngine* engine = RunPass(&cb);
  ASSERT_TRUE(engine);
  EXPECT_EQ(cb.results[3007], kCleanRemoved);
  bool exists = true;
  // Real reports through exists whether System32's own file is still present.
  files.Real(&exists);
  EXPECT_FALSE(exists) << "System32's file goes";
  if (files.HasTwin()) EXPECT_EQ(files.Twin(), files.twinBytes) << "its SysWOW64 twin stays";
  EXPECT_TRUE(Tree(HKEY_LOCAL_MACHINE, cls, view).empty());

  wchar_t entry[64] = {};
  ASSERT_EQ(engine->GetQuarantineEntry(3007, entry, 64), S_OK);
  auto g = reinterpret_cast<HRESULT(__stdcall*)(const wchar_t*)>(
      reinterpret_cast<void*>(GetProcAddress(folder.module(), "g")));
  ASSERT_TRUE(g);
  // After the restore, System32's file has its original bytes, any twin is unchanged, and the
  // class tree equals its earlier copy.
  ASSERT_EQ(g(entry), S_OK);
  EXPECT_EQ(files.Real(), files.realBytes);
  if (files.HasTwin()) EXPECT_EQ(files.Twin(), files.twinBytes);
  EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, cls, view), classBefore);
}

TEST_F(EngineTest, StopMidScanWindsDownWithoutCleaning) {
  pluginlib::Library library;
  library.entries.push_back(
      MakeEntry(3001, 5, L"Malware.ByClsid", {pluginlib::KeyKind::kClsid, ClsidBytes(kByClsid), {}}));
  folder.WriteLibrary(library);
  const std::wstring dll = Seed(kByClsid, L"a.dll", DllBytes("by-clsid"));
  Seed(kUnknown, L"c.dll", DllBytes("unknown"));
  const auto before = Snapshot(kByClsid);

  RecordingCallback cb;
  // OnPluginFound calls Stop as soon as the first plug-in is found.
  cb.stopAtFirstPlugin = true;
  ASSERT_TRUE(RunPass(&cb));
  // The pass still ends with a single finished event. Without complete, no clean is requested, so
  // no results arrive and the files and keys stay as they were.
  EXPECT_EQ(std::count(cb.events.begin(), cb.events.end(), "finished"), 1);
  EXPECT_EQ(cb.events.back(), "finished");
  EXPECT_EQ(std::count(cb.events.begin(), cb.events.end(), "complete"), 0);
  EXPECT_TRUE(cb.results.empty());
  // Only one plug-in is reported, although two helpers were seeded.
  EXPECT_EQ(std::count_if(cb.events.begin(), cb.events.end(), [](const std::string& e) { return e.rfind("found", 0) == 0; }), 1);
  EXPECT_EQ(ReadFileBytes(dll), DllBytes("by-clsid"));
  EXPECT_EQ(Snapshot(kByClsid), before);
}

TEST_F(EngineTest, RefusesCallsOutsideTheContract) {
  // An empty library gives an engine with nothing to match.
  folder.WriteLibrary(pluginlib::Library{});
  IPluginEngine* engine = folder.MakeEngine();
  ASSERT_TRUE(engine);
  // The library was read whole and its file let go: the next online pass may overwrite it.
  EXPECT_TRUE(DeleteFileW((folder.path() + L"data\\pluginlib.dat").c_str())) << GetLastError();
  LONG numbers[1] = {12345};
  EXPECT_LT(engine->CleanPlugins(1, numbers, 0), 0);                  // never reported
  // A count one above kMaxCleanCount and a negative count are refused the same way.
  EXPECT_LT(engine->CleanPlugins(kMaxCleanCount + 1, numbers, 0), 0);
  EXPECT_LT(engine->CleanPlugins(-1, numbers, 0), 0);
  EXPECT_LT(engine->Start(0), 0);                                     // no callback yet
  PluginInfo* info = nullptr;
  // A failed GetPluginInfo leaves the output pointer null, and ReleasePluginInfo refuses a struct
  // the engine never handed out.
  EXPECT_LT(engine->GetPluginInfo(12345, &info), 0);
  EXPECT_EQ(info, nullptr);
  PluginInfo foreign = {};
  EXPECT_LT(engine->ReleasePluginInfo(&foreign), 0);
  DWORD version = 0, entries = 99;
  // An empty library still reports version 1 and overwrites the preset entry count 99 with 0.
  EXPECT_EQ(engine->GetLibraryInfo(&version, &entries), S_OK);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(entries, 0u);
  EXPECT_EQ(engine->Reserved8(), E_NOTIMPL);
  // After Shutdown the module can go.
  EXPECT_EQ(engine->Shutdown(), S_OK);
  // Unload frees the module, after which GetModuleHandleW finds nothing at that path.
  folder.Unload();
  EXPECT_EQ(GetModuleHandleW((folder.path() + L"vplugeng.dll").c_str()), nullptr);
}

// Every way the engine's files can be wrong makes "f" return null with a last error that says which.
TEST_F(EngineTest, FactoryRefusesBadFiles) {
  pluginlib::Library library;
  library.entries.push_back(
      MakeEntry(3001, 5, L"Malware.ByClsid", {pluginlib::KeyKind::kClsid, ClsidBytes(kByClsid), {}}));
  // Besides good, three variants are built: the middle byte with one bit flipped, the last 7 bytes
  // cut off, and the byte at offset 4 set to 2 and then resealed so the file is otherwise intact.
  const std::vector<uint8_t> good = pluginlib::WriteLibrary(library);
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  std::vector<uint8_t> truncated(good.begin(), good.end() - 7);
  std::vector<uint8_t> newer = good;
  newer[4] = 2;
  pluginlib::SealLibrary(&newer);

  enum Companion { kReal, kMissing, kOtherVersion, kNoExports };
  struct Case {
    const char* what;
    const std::vector<uint8_t>* bytes;  // null: no library file
    Companion companion;
    int version;
    DWORD error;
  } cases[] = {
      {"good files", &good, kReal, 3, ERROR_SUCCESS},
      {"one flipped byte", &flipped, kReal, 3, ERROR_FILE_CORRUPT},
      {"truncated", &truncated, kReal, 3, ERROR_FILE_CORRUPT},
      {"unknown format version", &newer, kReal, 3, ERROR_UNSUPPORTED_TYPE},
      {"no library", nullptr, kReal, 3, ERROR_FILE_NOT_FOUND},
      {"interface version 2", &good, kReal, 2, ERROR_REVISION_MISMATCH},
      {"no companion", &good, kMissing, 3, ERROR_MOD_NOT_FOUND},
      {"companion of another version", &good, kOtherVersion, 3, ERROR_REVISION_MISMATCH},
      {"companion without its exports", &good, kNoExports, 3, ERROR_PROC_NOT_FOUND},
  };
  // Each case gets its own EngineFolder, so the module loads fresh from that case's files and is
  // unloaded when f leaves scope.
  for (const Case& c : cases) {
    EngineFolder f;
    if (c.bytes) f.WriteLibraryBytes(*c.bytes);
    const std::wstring companion = f.path() + L"vplugext.dll";
    // The companion is deleted, replaced by another version's DLL, or replaced by the sample DLL,
    // which lacks the companion's exports.
    if (c.companion == kMissing) f.RemoveCompanion();
    if (c.companion == kOtherVersion) {
      ASSERT_TRUE(CopyFileW(ui::WindowsPath(ui::Env("OTHER_COMPANION_DLL")).c_str(), companion.c_str(), FALSE));
    }
    if (c.companion == kNoExports) {
      ASSERT_TRUE(CopyFileW(SampleDll().c_str(), companion.c_str(), FALSE));
    }
    // A preset last error ensures a matching code came from the factory itself; on success only
    // the non-null engine is checked.
    SetLastError(0xdeadbeef);
    IPluginEngine* engine = f.MakeEngine(c.version);
    DWORD error = GetLastError();
    EXPECT_EQ(engine != nullptr, c.error == ERROR_SUCCESS) << c.what;
    if (!engine) {
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace engine_test
