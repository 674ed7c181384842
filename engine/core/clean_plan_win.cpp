#include "engine/core/clean_plan_win.h"

#include "engine/scan/registry_text_win.h"
#include "support/win/handle_win.h"

namespace vplug {
namespace {

bool SameItem(const RegistryItem& a, const RegistryItem& b) {
  return a.hive == b.hive && a.view == b.view && a.wholeKey == b.wholeKey && Lower(a.keyPath) == Lower(b.keyPath) &&
         (a.wholeKey || Lower(a.valueName) == Lower(b.valueName));
}

void AddItem(std::vector<RegistryItem>* items, const RegistryItem& item) {
  if (item.keyPath.empty()) return;
  for (const RegistryItem& have : *items)
    if (SameItem(have, item)) return;
  items->push_back(item);
}

bool UsedOutside(const PluginTable& table, const std::set<LONG>& cleaning, const std::wstring& lowerPath) {
  for (const auto& entry : table.records()) {
    if (cleaning.count(entry.first)) continue;
    for (const Finding& f : entry.second.findings)
      if (Lower(f.dllPath) == lowerPath) return true;
  }
  return false;
}

bool NamesClass(const PluginRecord& record, const std::wstring& lowerClsid) {
  for (const Finding& f : record.findings)
    if (f.hasClsid && Lower(f.clsidText) == lowerClsid) return true;
  return false;
}

// A class of the plug-in, or of another plug-in being cleaned, goes with them. The plug-in's own classes are
// what serves its DLL almost always, and are looked at first: the others only for a class that is not its own,
// so the clean-up stays linear in the number of plug-ins.
bool ServesAnotherClass(const PluginTable& table, const PluginRecord& record, const std::set<LONG>& cleaning,
                        MachineClasses& classes, const std::wstring& lowerPath) {
  for (const std::wstring& clsid : classes.ClassesServingFile(lowerPath)) {
    if (NamesClass(record, clsid)) continue;
    bool goes = false;
    for (LONG number : cleaning) {
      const PluginRecord* other = table.Find(number);
      if ((goes = other && NamesClass(*other, clsid))) break;
    }
    if (!goes) return true;
  }
  return false;
}

}  // namespace

bool LiveClasses::MachineClassServesOtherServer(View view, const std::wstring& clsidText,
                                                const std::wstring& registeredPath) {
  std::wstring path = L"Software\\Classes\\CLSID\\" + clsidText + L"\\InprocServer32";
  RezIru::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | ViewFlag(view), key.put()) != ERROR_SUCCESS)
    return false;
  RegistryText server;
  if (FAILED(ReadRegistryText(key.get(), nullptr, &server))) return false;
  return !server.text.empty() && Lower(server.text) != Lower(registeredPath);
}

std::vector<std::wstring> LiveClasses::ClassesServingFile(const std::wstring& lowerPath) {
  return m_servers.Serving(lowerPath);
}

std::vector<DllRemoval> PlanRemoval(const PluginTable& table, LONG number, const std::set<LONG>& cleaning,
                                    MachineClasses& classes) {
  std::vector<DllRemoval> plan;
  const PluginRecord* record = table.Find(number);
  if (!record) return plan;
  for (const Finding& f : record->findings) {
    const std::wstring lowerPath = Lower(f.dllPath);
    DllRemoval* removal = nullptr;
    for (DllRemoval& r : plan)
      if (Lower(r.dllPath) == lowerPath) removal = &r;
    if (!removal) {
      plan.push_back(DllRemoval{});
      removal = &plan.back();
      removal->dllPath = f.dllPath;
      removal->dllView = f.view;
      removal->deleteDll = f.isRegularFile && !UsedOutside(table, cleaning, lowerPath) &&
                           !ServesAnotherClass(table, *record, cleaning, classes, lowerPath);
    }
    // The scanner gave 32-bit view findings their SysWOW64 path already: any 64-bit one reads the path as is.
    if (f.view == View::k64) removal->dllView = View::k64;
    const bool userOverride = f.classKey.hive == Hive::kUser && !f.classKey.keyPath.empty() && f.hasClsid &&
                              classes.MachineClassServesOtherServer(f.view, f.clsidText, f.registeredPath);
    if (!userOverride) AddItem(&removal->items, f.hook);
  }
  // Class keys after every registration, so that nothing is left pointing at a class already gone.
  for (const Finding& f : record->findings)
    for (DllRemoval& r : plan)
      if (Lower(r.dllPath) == Lower(f.dllPath)) AddItem(&r.items, f.classKey);
  return plan;
}

}  // namespace vplug
