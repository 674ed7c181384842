#include "engine/core/clean_plan_win.h"

#include <cwctype>

#include "support/win/handle.h"

namespace vplug {
namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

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

REGSAM ViewFlag(View view) {
  return view == View::k64 ? KEY_WOW64_64KEY : view == View::k32 ? KEY_WOW64_32KEY : 0;
}

class LiveClasses : public ClassRegistry {
public:
  bool MachineClassServesOtherServer(View view, const std::wstring& clsidText,
                                     const std::wstring& registeredPath) override {
    std::wstring path = L"Software\\Classes\\CLSID\\" + clsidText + L"\\InprocServer32";
    RezIru::RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | ViewFlag(view), key.put()) != ERROR_SUCCESS)
      return false;
    wchar_t buffer[1024] = {};
    DWORD type = 0, length = sizeof buffer - sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length) != ERROR_SUCCESS)
      return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::wstring server(buffer, length / sizeof(wchar_t));
    while (!server.empty() && server.back() == L'\0') server.pop_back();
    return !server.empty() && Lower(server) != Lower(registeredPath);
  }
};

}  // namespace

ClassRegistry& LiveClassRegistry() {
  static LiveClasses classes;
  return classes;
}

std::vector<DllRemoval> PlanRemoval(const PluginTable& table, LONG number, const std::set<LONG>& cleaning,
                                    ClassRegistry& classes) {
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
      removal->deleteDll = f.isRegularFile && !UsedOutside(table, cleaning, lowerPath);
    }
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
