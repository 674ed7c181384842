// What removing a plug-in means: for each DLL of the plug-in, the registry items to take away and whether the
// file itself goes. The companion then quarantines and removes exactly that.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/plugin_table_win.h"
#include "engine/scan/registration.h"

namespace vplug {

struct DllRemoval {
  std::wstring dllPath;              // "" when the registrations name no file on disk
  bool deleteDll = false;
  std::vector<RegistryItem> items;   // the registrations first, then the class keys
};

// Answers whether another hive's class registration serves the CLSID with a different server, in a view:
// the rule that an HKCU override of a legitimate class does not take HKLM's registration with it.
class MachineClasses {
public:
  virtual bool MachineClassServesOtherServer(View view, const std::wstring& clsidText,
                                             const std::wstring& registeredPath) = 0;
protected:
  ~MachineClasses() = default;
};

// The removals for one plug-in number. A DLL is deleted only when it is a regular file and no registration
// of a plug-in outside `cleaning` names it.
std::vector<DllRemoval> PlanRemoval(const PluginTable& table, LONG number, const std::set<LONG>& cleaning,
                                    MachineClasses& classes);

// The live registry's answer.
MachineClasses& LiveMachineClasses();

}  // namespace vplug
