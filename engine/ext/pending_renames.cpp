#include "engine/ext/pending_renames.h"

#include <algorithm>
#include <cstddef>

namespace vplug {
namespace {

ExtChar Fold(ExtChar c) { return (c >= 'a' && c <= 'z') ? static_cast<ExtChar>(c - 'a' + 'A') : c; }

bool SameName(const ExtChar* a, size_t aLength, const ExtString& b) {
  if (aLength != b.size()) return false;
  for (size_t i = 0; i < aLength; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool NamesPath(const ExtChar* source, size_t length, const ExtString& path) {
  static const ExtChar kNtPrefix[] = {'\\', '?', '?', '\\'};
  if (length >= 4 && std::equal(kNtPrefix, kNtPrefix + 4, source)) return SameName(source + 4, length - 4, path);
  return SameName(source, length, path);
}

}  // namespace

PendingEditResult CancelPendingDelete(std::vector<ExtChar>& units, const ExtString& path) {
  if (path.empty()) return PendingEditResult::kUnchanged;
  std::vector<ExtChar> kept;
  kept.reserve(units.size());
  bool changed = false;
  size_t i = 0;
  // A pair starts with a non-empty source; an empty string where a source would start ends the list, and
  // whatever follows it (normally nothing but the terminator) is kept as the tail.
  while (i < units.size() && units[i] != 0) {
    size_t sourceEnd = i;
    while (sourceEnd < units.size() && units[sourceEnd]) ++sourceEnd;
    if (sourceEnd == units.size()) return PendingEditResult::kMalformed;
    size_t targetEnd = sourceEnd + 1;
    while (targetEnd < units.size() && units[targetEnd]) ++targetEnd;
    if (targetEnd >= units.size()) return PendingEditResult::kMalformed;
    bool deletesPath = targetEnd == sourceEnd + 1 && NamesPath(&units[i], sourceEnd - i, path);
    if (deletesPath)
      changed = true;
    else
      kept.insert(kept.end(), units.begin() + static_cast<std::ptrdiff_t>(i),
                  units.begin() + static_cast<std::ptrdiff_t>(targetEnd + 1));
    i = targetEnd + 1;
  }
  if (!changed) return PendingEditResult::kUnchanged;
  kept.insert(kept.end(), units.begin() + static_cast<std::ptrdiff_t>(i), units.end());
  units.swap(kept);
  return PendingEditResult::kChanged;
}

}  // namespace vplug
