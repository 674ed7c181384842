// PendingFileRenameOperations, the REG_MULTI_SZ that Windows works through at the next start: pairs of
// strings, a source ("\??\C:\dir\file") and a target, where an empty target means "delete the source".
// Because an empty target is an empty string, the value is read as pairs over its whole length, not up to the
// first empty string. Portable: raw UTF-16 units in, raw units out.
//
// The companion cancels only the pair it wrote itself: it records the source exactly as MoveFileExW stored
// it, and which of the byte-identical deletion pairs of that source was its own (the ordinal, from 1), so
// that another program's pair, even one naming the same file, is never taken out.
#pragma once

#include <cstdint>

#include "engine/ext/manifest.h"

namespace vplug {

enum class PendingEditResult {
  kUnchanged,  // the pair is not there
  kChanged,    // the pair was taken out; every other unit is kept as it was
  kMalformed,  // a string without its terminator, or a source without a target: left alone
};

struct PendingPair {
  ExtString source;      // exactly as stored, "\??\" prefix and letter case included
  uint32_t ordinal = 1;  // the ordinal-th deletion pair of that source in the list
};

// The deletion pair that `after` holds beyond `before`: after must be before's pairs, unit for unit, followed
// by exactly one pair with an empty target. False when the lists differ in any other way (or are malformed).
bool FindAppendedDeletion(const std::vector<ExtChar>& before, const std::vector<ExtChar>& after, PendingPair& pair);

// Takes out the pair.ordinal-th deletion pair whose source is exactly pair.source; when fewer are left (a
// pair before it went), the last of them. units is the value's data as UTF-16 units.
PendingEditResult CancelPendingDelete(std::vector<ExtChar>& units, const PendingPair& pair);

// The record of a pair in the entry folder: "<ordinal> <source>", the source escaped as manifest text.
std::string FormatPendingPair(const PendingPair& pair);
bool ParsePendingPair(const std::string& text, PendingPair& pair);

}  // namespace vplug
