/*
 * Gathers the installed updates of the running Windows from the registry and adds the release's
 * names. ForEachChild enumerates one key's children; ForEachChildOf opens a key and hands each
 * child together with the open parent to a visitor, so nested calls walk deeper levels.
 * CollectInventory picks the listing by major version and replaces *inventory whole rather than
 * adding to it.
 */
#include "sysfile/system_inventory_win.h"

#include <windows.h>

#include <functional>
#include <string>

#include "support/win/handle_win.h"

namespace sysfile {
namespace {

// Every key is opened in the 64-bit view.
constexpr REGSAM kRead = KEY_READ | KEY_WOW64_64KEY;

// Calls visit with each child key's name (registry names are at most 255 characters).
void ForEachChild(HKEY key, const std::function<void(const std::wstring&)>& visit) {
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    const LONG result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A name too long for the buffer is skipped and enumeration goes on with the next index.
    if (result == ERROR_MORE_DATA) continue;
    // ERROR_NO_MORE_ITEMS ends the walk, as does any other error.
    if (result != ERROR_SUCCESS) return;
    // length now holds the characters written, without the NUL.
    visit(std::wstring(name, length));
  }
}

// Visits the children of parent\name, when it opens.
void ForEachChildOf(HKEY parent, const std::wstring& name, const std::function<void(HKEY, const std::wstring&)>& visit) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(parent, name.c_str(), 0, kRead, key.put()) != ERROR_SUCCESS) return;
  // The key stays open while visit runs, so the visitor can open children relative to it.
  ForEachChild(key.get(), [&](const std::wstring& child) { visit(key.get(), child); });
}

void AddXpUpdates(std::set<std::wstring>* updates) {
  // Three nested levels: product, service pack, then each update's key name.
  ForEachChildOf(HKEY_LOCAL_MACHINE, kUpdatesKey, [&](HKEY updatesKey, const std::wstring& product) {
    ForEachChildOf(updatesKey, product, [&](HKEY productKey, const std::wstring& servicePack) {
      ForEachChildOf(productKey, servicePack, [&](HKEY, const std::wstring& update) {
        const std::wstring name = UpdateNameFromUpdatesKey(update);
        if (!name.empty()) updates->insert(name);
      });
    });
  });
}

void AddServicingPackages(std::set<std::wstring>* updates) {
  ForEachChildOf(HKEY_LOCAL_MACHINE, kCbsPackagesKey, [&](HKEY, const std::wstring& package) {
    const std::wstring name = UpdateNameFromCbsPackage(package);
    if (!name.empty()) updates->insert(name);
  });
}

}  // namespace

bool CollectInventory(const SystemFacts& facts, SystemInventory* inventory) {
  // Major 0 means no version was read, and *inventory is left untouched.
  if (facts.major == 0) return false;
  SystemInventory collected;
  // Any major other than 5 or 6 collects no updates but still gets the names.
  if (facts.major == 5) AddXpUpdates(&collected.updates);
  if (facts.major == 6) AddServicingPackages(&collected.updates);
  FillInventoryNames(facts, &collected);
  *inventory = std::move(collected);
  return true;
}

}  // namespace sysfile
