// Quarantine entry ids: the name of the entry's folder, "YYYYMMDD-HHMMSS-<process>-<counter>" (UTC).
// Portable: the clock and the process id are passed in.
#pragma once

#include <cstdint>

#include "engine/ext/manifest.h"

namespace vplug {

constexpr size_t kMaxEntryIdLength = 63;  // ExtRemovalResult::entryId holds it with its terminator

struct UtcTime {
  unsigned year, month, day, hour, minute, second;
};

ExtString MakeEntryId(const UtcTime& time, uint32_t processId, uint32_t counter);

// 1..kMaxEntryIdLength units of A-Z, a-z, 0-9 and '-': nothing that could leave the quarantine folder.
bool IsSafeEntryId(const ExtChar* id);

}  // namespace vplug
