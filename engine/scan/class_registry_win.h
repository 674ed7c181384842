// A CLSID's in-process server as Windows finds it: HKCU\Software\Classes\CLSID\{x}\InprocServer32 when the
// user registered the class, else the machine's, both in one registry view. The two CLSID roots are opened
// once per view, so a scan of many plug-ins does not reopen them per item.
#pragma once

#include <windows.h>

#include <string>

#include "engine/scan/registration_win.h"
#include "engine/scan/registry_text_win.h"
#include "support/win/handle_win.h"

namespace vplug {

class ClassRegistry {
public:
  ClassRegistry(View view, REGSAM viewFlag);

  // True when a class key with an InprocServer32 key exists: *classKey names it (HKCU's first), *server holds
  // its default value when that is text (empty text otherwise). False (outputs untouched) when neither hive
  // registers the class in this view.
  bool Resolve(const std::wstring& clsidText, RegistryItem* classKey, RegistryText* server) const;

private:
  View m_view;
  RezIru::RegKey m_user, m_machine;  // ...\Software\Classes\CLSID of each hive, null when absent
};

}  // namespace vplug
