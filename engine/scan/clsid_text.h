// CLSIDs as the registry names them: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", hex digits of either case.
// Pure text, so that a value name is checked without asking COM (CLSIDFromString also takes ProgIDs, which
// would mean a registry look-up per value).
#pragma once

#include <cstddef>

#include "engine/library/library.h"

namespace vplug {

// The GUID's in-memory layout (first three fields little-endian). False for anything but the exact form.
bool ParseClsidText(const pluginlib::Char* units, size_t count, pluginlib::Bytes16* out);

}  // namespace vplug
