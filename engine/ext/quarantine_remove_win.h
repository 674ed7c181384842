// Saving a plug-in's DLL and registry items into a new quarantine entry, then removing them.
#pragma once

#include <windows.h>

#include "engine/ext/companion_api_win.h"

namespace vplug {

// E_INVALIDARG (result untouched) for a removal that does not pass the checks described in companion_api.h;
// otherwise S_OK with the outcome in result (0, 0x8000000A or 0x8000000D, the first error, the entry id).
HRESULT QuarantineAndRemove(const ExtRemoval& removal, ExtRemovalResult& result);

}  // namespace vplug
