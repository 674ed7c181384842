// What removing a plug-in means: for each DLL of the plug-in, the registry items to take away and whether the
// file itself goes. The companion then quarantines and removes exactly that.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/class_servers_win.h"
#include "engine/core/plugin_table_win.h"
#include "engine/scan/registration_win.h"

namespace vplug {

struct DllRemoval {
  std::wstring dllPath;              // "" when the registrations name no file on disk
  View dllView = View::kNative;      // k64 when a 64-bit view registration names it (System32 unredirected)
  bool deleteDll = false;
  std::vector<RegistryItem> items;   // the registrations first, then the class keys
};

// The class registrations the plan consults beyond the scan's findings.
class MachineClasses {
public:
  // Whether another hive's class registration serves the CLSID with a different server, in a view: the rule
  // that an HKCU override of a legitimate class does not take HKLM's registration with it.
  virtual bool MachineClassServesOtherServer(View view, const std::wstring& clsidText,
                                             const std::wstring& registeredPath) = 0;
  // The CLSIDs (Lower) of every class, in HKLM or HKCU and any view, whose server is the file (lowerPath: Lower
  // of a finding's dllPath): a DLL that serves a class outside the clean-up stays.
  virtual std::vector<std::wstring> ClassesServingFile(const std::wstring& lowerPath) = 0;
protected:
  ~MachineClasses() = default;
};

// The removals for one plug-in number. A DLL is deleted only when it is a regular file, no registration of a
// plug-in outside `cleaning` names it and no class but those of the plug-ins in `cleaning` serves it.
std::vector<DllRemoval> PlanRemoval(const PluginTable& table, LONG number, const std::set<LONG>& cleaning,
                                    MachineClasses& classes);

// The live registry's answers. One object per clean-up: the class roots are read once, when a DLL is first
// about to be deleted.
class LiveClasses final : public MachineClasses {
public:
  bool MachineClassServesOtherServer(View view, const std::wstring& clsidText,
                                     const std::wstring& registeredPath) override;
  std::vector<std::wstring> ClassesServingFile(const std::wstring& lowerPath) override;

private:
  ClassServers m_servers;
};

}  // namespace vplug
