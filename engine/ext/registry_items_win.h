// Registry items of a removal (engine/ext/companion_api_win.h): saved exactly as stored, deleted, and written back.
// Every access names the item's view (KEY_WOW64_64KEY / KEY_WOW64_32KEY for views 1 / 2).
#pragma once

#include <windows.h>

#include "engine/ext/companion_api_win.h"
#include "engine/ext/manifest.h"

namespace vplug {

HKEY HiveRoot(uint32_t hive);  // null for anything but 1 (HKLM) and 2 (HKCU)
REGSAM ViewFlag(uint32_t view);

// Saves a whole key (every key and value below it) or one value; an item that is not there is saved as
// missing. A failure to read anything that is there fails the save.
HRESULT SaveRegistryItem(const ExtRegistryItem& item, SavedItem& saved);

// Deletes a saved item that was present (whole keys recursively); what is gone already counts as deleted.
HRESULT DeleteRegistryItem(const SavedItem& item);

// Creates every saved key and sets every saved value with its type and bytes; a missing item writes nothing.
HRESULT RestoreRegistryItem(const SavedItem& item);

}  // namespace vplug
