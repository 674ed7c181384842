// PendingFileRenameOperations, the REG_MULTI_SZ that Windows works through at the next start: pairs of
// strings, a source ("\??\C:\dir\file") and a target, where an empty target means "delete the source".
// Because an empty target is an empty string, the value is read as pairs over its whole length, not up to the
// first empty string. Portable: raw UTF-16 units in, raw units out.
#pragma once

#include "engine/ext/manifest.h"

namespace vplug {

enum class PendingEditResult {
  kUnchanged,  // no pending deletion of the path
  kChanged,    // the deletion pairs of the path were taken out; every other unit is kept as it was
  kMalformed,  // a string without its terminator, or a source without a target: left alone
};

// Removes every pair that deletes path (source "\??\<path>" or "<path>", ASCII case ignored, empty target).
// units is the value's data as UTF-16 units; on kChanged it holds the remaining pairs and the original tail.
PendingEditResult CancelPendingDelete(std::vector<ExtChar>& units, const ExtString& path);

}  // namespace vplug
