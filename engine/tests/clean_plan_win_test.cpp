// Which registry items and files the clean-up of a plug-in takes away.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "engine/core/clean_plan_win.h"
#include "engine/scan/tests/scan_seeds_win.h"

namespace {

using vplug::DllRemoval;
using vplug::Finding;
using vplug::Hive;
using vplug::Place;
using vplug::RegistryItem;
using vplug::View;

const wchar_t kBho[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";

class FakeClasses : public vplug::MachineClasses {
public:
  bool MachineClassServesOtherServer(View, const std::wstring& clsid, const std::wstring&) override {
    return clsid == machineHasOther;
  }
  std::vector<std::wstring> ClassesServingFile(const std::wstring& lowerPath) override {
    ++fileQuestions;
    auto found = servers.find(lowerPath);
    return found == servers.end() ? std::vector<std::wstring>() : found->second;
  }
  std::wstring machineHasOther;
  std::map<std::wstring, std::vector<std::wstring>> servers;  // Lower path -> Lower CLSIDs
  int fileQuestions = 0;
};

// A browser helper object registered in HKLM whose class (in `classHive`) names `dll`.
Finding Bho(int id, const std::wstring& dll, Hive classHive = Hive::kMachine, bool regularFile = true) {
  Finding f;
  f.place = Place::kBrowserHelper;
  f.hasClsid = true;
  f.clsid.Data1 = static_cast<unsigned long>(id);
  f.clsidText = L"{" + std::to_wstring(id) + L"}";
  f.hook = {Hive::kMachine, View::kNative, kBho + f.clsidText, L"", true};
  f.classKey = {classHive, View::kNative, L"Software\\Classes\\CLSID\\" + f.clsidText, L"", true};
  f.registeredPath = dll;
  f.dllPath = dll;
  f.isRegularFile = regularFile;
  return f;
}

// Every finding is its own known plug-in, numbered by the low word of its CLSID.
std::shared_ptr<pluginlib::Library> LibraryFor(std::initializer_list<int> ids) {
  auto library = std::make_shared<pluginlib::Library>();
  for (int id : ids) {
    pluginlib::Entry e;
    e.number = id;
    e.level = 5;
    e.name = L"x";
    pluginlib::Key key;
    key.kind = pluginlib::KeyKind::kClsid;
    GUID g = {};
    g.Data1 = static_cast<unsigned long>(id);
    std::memcpy(key.bytes.data(), &g, 16);
    e.keys.push_back(key);
    library->entries.push_back(e);
  }
  return library;
}

std::vector<std::wstring> Keys(const DllRemoval& r) {
  std::vector<std::wstring> keys;
  for (const RegistryItem& i : r.items) keys.push_back((i.hive == Hive::kUser ? L"HKCU\\" : L"HKLM\\") + i.keyPath);
  return keys;
}

TEST(CleanPlan, RemovesTheRegistrationThenTheClassAndTheFile) {
  vplug::PluginTable table(LibraryFor({1}));
  table.Add(Bho(1, L"C:\\a.dll"));
  FakeClasses classes;
  auto plan = vplug::PlanRemoval(table, 1, {1}, classes);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].dllPath, L"C:\\a.dll");
  EXPECT_TRUE(plan[0].deleteDll);
  EXPECT_EQ(Keys(plan[0]), (std::vector<std::wstring>{std::wstring(L"HKLM\\") + kBho + L"{1}",
                                                       L"HKLM\\Software\\Classes\\CLSID\\{1}"}));
}

TEST(CleanPlan, KeepsAFileThatAPluginNotBeingCleanedUses) {
  vplug::PluginTable table(LibraryFor({1, 2}));
  table.Add(Bho(1, L"C:\\shared.dll"));
  table.Add(Bho(2, L"c:\\SHARED.dll"));  // same file, other letter case
  FakeClasses classes;
  auto alone = vplug::PlanRemoval(table, 1, {1}, classes);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_FALSE(alone[0].deleteDll);
  EXPECT_EQ(alone[0].items.size(), 2u);  // its registrations go all the same
  auto both = vplug::PlanRemoval(table, 1, {1, 2}, classes);
  EXPECT_TRUE(both[0].deleteDll);
}

// A DLL that also serves a class outside the browser places (a shell extension, a COM server of another
// program) stays on disk; the plug-in's registrations and class go all the same.
TEST(CleanPlan, KeepsAFileThatAnotherClassServes) {
  vplug::PluginTable table(LibraryFor({1, 2}));
  table.Add(Bho(1, L"C:\\Shared.dll"));
  table.Add(Bho(2, L"C:\\other.dll"));
  struct Row {
    const char* what;
    std::vector<std::wstring> serving;
    std::set<LONG> cleaning;
    bool deleted;
  } rows[] = {
      {"only its own class", {L"{1}"}, {1}, true},
      {"its own class in both views", {L"{1}", L"{1}"}, {1}, true},
      {"a class of no plug-in", {L"{1}", L"{7e57ffff-0000-0000-0000-000000000000}"}, {1}, false},
      {"a plug-in's class that stays", {L"{1}", L"{2}"}, {1}, false},
      {"a plug-in's class that goes too", {L"{1}", L"{2}"}, {1, 2}, true},
  };
  for (const Row& row : rows) {
    FakeClasses classes;
    classes.servers[L"c:\\shared.dll"] = row.serving;
    auto plan = vplug::PlanRemoval(table, 1, row.cleaning, classes);
    ASSERT_EQ(plan.size(), 1u) << row.what;
    EXPECT_EQ(plan[0].deleteDll, row.deleted) << row.what;
    EXPECT_EQ(plan[0].items.size(), 2u) << row.what;
  }
}

TEST(CleanPlan, UserOverrideOfAMachineClassLosesOnlyTheOverride) {
  vplug::PluginTable table(LibraryFor({1}));
  table.Add(Bho(1, L"C:\\hijack.dll", Hive::kUser));
  FakeClasses classes;
  classes.machineHasOther = L"{1}";
  auto plan = vplug::PlanRemoval(table, 1, {1}, classes);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(Keys(plan[0]), std::vector<std::wstring>{L"HKCU\\Software\\Classes\\CLSID\\{1}"});
  EXPECT_TRUE(plan[0].deleteDll);
  // Without a machine class of another server the registration goes too.
  classes.machineHasOther.clear();
  EXPECT_EQ(vplug::PlanRemoval(table, 1, {1}, classes)[0].items.size(), 2u);
}

TEST(CleanPlan, OneRemovalPerFileAndNoItemTwice) {
  vplug::PluginTable table(LibraryFor({1}));
  Finding bho = Bho(1, L"C:\\a.dll");
  Finding again = bho;  // the same registration seen twice (a shared key under two views on 32-bit Windows)
  Finding toolbar = bho;
  toolbar.place = Place::kToolbar;
  toolbar.hook = {Hive::kMachine, View::kNative, L"Software\\Microsoft\\Internet Explorer\\Toolbar", L"{1}", false};
  Finding other = Bho(1, L"C:\\b.dll");
  other.view = View::k32;
  other.classKey.view = View::k32;
  other.hook.view = View::k32;
  for (const Finding& f : {bho, again, toolbar, other}) table.Add(f);
  FakeClasses classes;
  auto plan = vplug::PlanRemoval(table, 1, {1}, classes);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].items.size(), 3u);  // BHO key, toolbar value, class key
  EXPECT_FALSE(plan[0].items[1].wholeKey);
  EXPECT_EQ(plan[0].items[1].valueName, L"{1}");
  EXPECT_EQ(plan[1].dllPath, L"C:\\b.dll");
  EXPECT_EQ(plan[1].items.size(), 2u);
  EXPECT_EQ(plan[1].items[0].view, View::k32);
}

// The companion reaches a 64-bit System32 DLL unredirected only when told its view: a DLL named by a 64-bit
// view registration goes as view 1, also when a 32-bit view registration names the same path first.
TEST(CleanPlan, TheDllGoesWithTheViewThatReachesIt) {
  vplug::PluginTable table(LibraryFor({1, 2}));
  auto inView = [](Finding f, View view) {
    f.view = f.hook.view = f.classKey.view = view;
    return f;
  };
  table.Add(inView(Bho(1, L"C:\\Windows\\System32\\x.dll"), View::k64));
  table.Add(inView(Bho(2, L"C:\\Program Files\\y.dll"), View::k32));
  Finding again = inView(Bho(2, L"C:\\Program Files\\y.dll"), View::k64);
  again.hook.keyPath += L"-again";
  table.Add(again);
  FakeClasses classes;
  auto plan = vplug::PlanRemoval(table, 1, {1}, classes);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].dllView, View::k64);
  plan = vplug::PlanRemoval(table, 2, {2}, classes);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].dllView, View::k64);
  vplug::PluginTable native(LibraryFor({3}));
  native.Add(Bho(3, L"C:\\Windows\\System32\\z.dll"));
  EXPECT_EQ(vplug::PlanRemoval(native, 3, {3}, classes)[0].dllView, View::kNative);
}

TEST(CleanPlan, ANameThatIsNoRegularFileIsNeverDeleted) {
  vplug::PluginTable table(LibraryFor({1}));
  table.Add(Bho(1, L"\\\\.\\pipe\\x", Hive::kMachine, false));
  FakeClasses classes;
  auto plan = vplug::PlanRemoval(table, 1, {1}, classes);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_FALSE(plan[0].deleteDll);
  EXPECT_EQ(plan[0].items.size(), 2u);
  EXPECT_TRUE(vplug::PlanRemoval(table, 99, {99}, classes).empty());  // a number never reported
}

// The live registry: every class of HKLM and HKCU (both views on 64-bit Windows) whose server, located as the
// scanner locates it, is the file; other files of the same name are not.
TEST(CleanPlanLive, FindsEveryClassThatServesTheFile) {
  wchar_t temp[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folderName = L"tessaro-plan-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring folder = temp + folderName;
  scantest::Seeds seeds;
  ASSERT_TRUE(seeds.Folder(folder));
  ASSERT_TRUE(seeds.Folder(folder + L"\\sub"));
  ASSERT_TRUE(seeds.File(folder + L"\\shared.dll", "x"));
  ASSERT_TRUE(seeds.File(folder + L"\\sub\\shared.dll", "y"));
  auto clsid = [](int n) { return L"{7e57d0" + std::to_wstring(10 + n) + L"-0000-4c11-8a00-000000000000}"; };
  struct Seed {
    int n;
    Hive hive;
    View view;
    DWORD type;
    std::wstring server;
  } rows[] = {
      {1, Hive::kMachine, View::k64, REG_SZ, folder + L"\\shared.dll"},
      {2, Hive::kMachine, View::k32, REG_SZ, L"\"" + folder + L"\\SHARED.DLL\" /s"},
      {3, Hive::kUser, View::k64, REG_EXPAND_SZ, L"%TEMP%\\" + folderName + L"\\shared.dll"},
      {4, Hive::kMachine, View::k64, REG_SZ, folder + L"\\sub\\shared.dll"},  // same name, other folder
      {5, Hive::kMachine, View::k64, REG_SZ, folder + L"\\shared.dll.bak"},
  };
  for (const Seed& row : rows)
    ASSERT_TRUE(seeds.Text(row.hive, row.view, L"Software\\Classes\\CLSID\\" + clsid(row.n) + L"\\InprocServer32",
                           L"", row.server, row.type));
  vplug::LiveClasses live;
  auto serving = live.ClassesServingFile(vplug::Lower(folder + L"\\shared.dll"));
  EXPECT_EQ(std::set<std::wstring>(serving.begin(), serving.end()),
            (std::set<std::wstring>{clsid(1), clsid(2), clsid(3)}));
  serving = live.ClassesServingFile(vplug::Lower(folder + L"\\sub\\shared.dll"));
  EXPECT_EQ(std::set<std::wstring>(serving.begin(), serving.end()), std::set<std::wstring>{clsid(4)});
}

}  // namespace
