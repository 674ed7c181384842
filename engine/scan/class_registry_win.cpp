/*
 * Looks up a CLSID's InprocServer32 key, first under the current user's classes and then under the
 * machine's. It uses the two CLSID roots that the constructor opened once in the requested view.
 * Resolve reports the first hive that holds the key, together with that key's default text value.
 */
#include "engine/scan/class_registry_win.h"

namespace vplug {
namespace {

constexpr const wchar_t kClsidRoot[] = L"Software\\Classes\\CLSID";

RezIru::RegKey OpenRoot(HKEY hive, REGSAM viewFlag) {
  RezIru::RegKey key;
  RegOpenKeyExW(hive, kClsidRoot, 0, KEY_READ | viewFlag, key.put());
  return key;
}

}  // namespace

ClassRegistry::ClassRegistry(View view, REGSAM viewFlag)
    : m_view(view), m_user(OpenRoot(HKEY_CURRENT_USER, viewFlag)), m_machine(OpenRoot(HKEY_LOCAL_MACHINE, viewFlag)) {}

bool ClassRegistry::Resolve(const std::wstring& clsidText, RegistryItem* classKey, RegistryText* server) const {
  const std::wstring subKey = clsidText + L"\\InprocServer32";
  const struct {
    HKEY root;
    Hive hive;
  } order[] = {{m_user.get(), Hive::kUser}, {m_machine.get(), Hive::kMachine}};
  for (const auto& candidate : order) {
    if (!candidate.root) continue;
    RezIru::RegKey inproc;
    // The view was chosen when the root was opened; keys below it stay in that view.
    if (RegOpenKeyExW(candidate.root, subKey.c_str(), 0, KEY_QUERY_VALUE, inproc.put()) != ERROR_SUCCESS) continue;
    RegistryText text;
    // A default value that cannot be read as text still counts as a registration, and is reported
    // with empty text.
    if (FAILED(ReadRegistryText(inproc.get(), nullptr, &text))) text = RegistryText{};
    classKey->hive = candidate.hive;
    classKey->view = m_view;
    // The reported path names the class key, not its InprocServer32 subkey. The path is relative
    // to the hive.
    classKey->keyPath = std::wstring(kClsidRoot) + L"\\" + clsidText;
    classKey->valueName.clear();
    classKey->wholeKey = true;
    *server = text;
    return true;
  }
  return false;
}

}  // namespace vplug
