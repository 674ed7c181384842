// Both list readers over any bytes; and for every input the pre-scan lets through, TinyXML's tree is no deeper
// than the scan counted (so never deeper than the limit).
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "config_fix/game_lists.h"
#include "config_fix/list_document.h"
#include "config_fix/list_prescan.h"
#include "config_fix/tests/element_depth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The pre-scan's depth count, checked against the same limit that LoadListDocument uses.
  const int scanned = gamefix::ListNestingDepth(bytes, gamefix::kMaxListDepth);
  TiXmlDocument document;
  const gamefix::ListStatus status = gamefix::LoadListDocument(bytes, &document);
  // Only the size and depth refusals count as not parsed; malformed XML still counts as parsed
  // here.
  const bool parsed = status != gamefix::ListStatus::kTooLarge && status != gamefix::ListStatus::kTooDeep;
  // Within the size limit, the loader must refuse for depth exactly when the pre-scan counted past
  // the limit.
  if (size <= gamefix::kMaxListBytes && parsed != (scanned <= gamefix::kMaxListDepth)) abort();
  if (parsed && gamefix::test::DeepestElement(document) > scanned) abort();

  std::vector<gamefix::VersionEntry> versions;
  if (gamefix::ParseVersionList(bytes, &versions) == gamefix::ListStatus::kOk && !versions.empty()) {
    // The check compares ids rather than pointers, because with duplicate ids FindVersion may
    // return an earlier entry.
    const gamefix::VersionEntry* found = gamefix::FindVersion(versions, versions.back().id);
    if (found == nullptr || found->id != versions.back().id) abort();
    for (const gamefix::VersionEntry& entry : versions) {
      if (!gamefix::IsListFolderName(entry.listFolder)) abort();
    }
  }
  std::vector<gamefix::FileEntry> files;
  if (gamefix::ParseFileList(bytes, &files) == gamefix::ListStatus::kOk) {
    for (const gamefix::FileEntry& entry : files) {
      if (!gamefix::IsMd5Text(entry.fileMd5) || !gamefix::IsSafeListPath(entry.fileFullPath)) abort();
      // ReadListSize clamps sizes, so no parsed size may fall outside the 32-bit range.
      if (entry.fileSize < INT32_MIN || entry.fileSize > INT32_MAX) abort();
    }
  }
  return 0;
}
