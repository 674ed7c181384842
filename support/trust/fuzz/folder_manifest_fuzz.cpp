// Fuzzes the folder manifest parser with what a hostile server could send: no crash, no read past the length
// (the input is libFuzzer's own exact-size block), and every accepted manifest obeys the rules the callers rely
// on: its folder is the expected one, at most the entry limit, names unique ignoring case and free of "." and
// ".." components.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "support/trust/folder_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = "/wfile/common/crfile/";
  RezIru::FolderManifest manifest;
  if (RezIru::ParseFolderManifest(data, size, folder, manifest) != RezIru::FolderManifestError::kNone) {
    if (!manifest.folder.empty() || !manifest.entries.empty()) std::abort();
    return 0;
  }
  if (manifest.folder != folder || manifest.entries.size() > RezIru::kFolderManifestMaxEntries) std::abort();
  std::set<std::string> names;
  for (const RezIru::FolderManifestEntry& entry : manifest.entries) {
    std::string lower = entry.name;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    const std::string slashed = "/" + lower + "/";
    if (lower.empty() || lower.size() > RezIru::kFolderManifestMaxName || slashed.find("//") != std::string::npos ||
        slashed.find("/./") != std::string::npos || slashed.find("/../") != std::string::npos ||
        !names.insert(lower).second) {
      std::abort();
    }
  }
  return 0;
}
