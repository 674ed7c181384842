// Every class registration of the machine and the user (both registry views on 64-bit Windows) by the file
// its InprocServer32 names: the clean-up keeps a DLL that a class other than the plug-in's still serves.
// The class roots are enumerated once per object (one clean-up), on the first question, and a server string
// is located (as the scanner locates it) only when its file name is that of the DLL asked about.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scan/dll_locator_win.h"
#include "engine/scan/registration_win.h"

namespace vplug {

class ClassServers {
public:
  // The CLSIDs (Lower) of the classes whose server is lowerPath (a DLL path as Lower(finding.dllPath)), once
  // per hive and view that registers them.
  std::vector<std::wstring> Serving(const std::wstring& lowerPath);

private:
  struct Server {
    std::wstring clsid;       // Lower
    std::wstring registered;  // the InprocServer32 default value, raw
    View view;
  };
  void ReadAll();

  bool m_read = false;
  std::unordered_map<std::wstring, std::vector<Server>> m_byFileName;  // Lower file name -> servers
  DllLocator m_locator;
};

}  // namespace vplug
