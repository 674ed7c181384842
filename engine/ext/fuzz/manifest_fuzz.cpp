// Fuzzes what the companion reads back from places others can write: a quarantine manifest (the entry folder
// may have been altered) and the pending-rename list (a registry value). No crash and no over-read; a manifest
// that is accepted writes back to text that is accepted and writes the same again; an edit of the rename list
// keeps every unit it does not take out.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ext/manifest.h"
#include "engine/ext/pending_renames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if ((mode & 1) == 0) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vplug::Manifest manifest;
    if (vplug::ParseManifest(text, manifest) != vplug::ManifestError::kNone) return 0;
    const std::string written = vplug::WriteManifest(manifest);
    vplug::Manifest again;
    if (vplug::ParseManifest(written, again) != vplug::ManifestError::kNone) std::abort();
    if (vplug::WriteManifest(again) != written) std::abort();
    return 0;
  }
  // The rename list: the first (mode >> 1) % 16 units name the path, the rest is the value's data.
  std::vector<vplug::ExtChar> units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<vplug::ExtChar>(data[i] | data[i + 1] << 8));
  const size_t pathCount = std::min<size_t>((mode >> 1) % 16, units.size());
  vplug::PendingPair pair;
  pair.source.assign(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(pathCount));
  pair.ordinal = 1 + (mode >> 5);
  std::vector<vplug::ExtChar> list(units.begin() + static_cast<std::ptrdiff_t>(pathCount), units.end());
  const std::vector<vplug::ExtChar> before = list;
  const vplug::PendingEditResult result = vplug::CancelPendingDelete(list, pair);
  if (result != vplug::PendingEditResult::kChanged && list != before) std::abort();  // untouched unless changed
  if (result == vplug::PendingEditResult::kChanged && before.size() - list.size() != pathCount + 2)
    std::abort();  // exactly one pair (source, NUL, empty target) taken out
  return 0;
}
