/*
 * Finds the library entry for a plug-in in one pass over every key of every entry, then turns the
 * result into the number and level the engine reports. A CLSID hit ends the scan at once. MD5 and
 * pattern hits are only remembered, so the MD5 one is chosen after the loop.
 */
#include "engine/library/library_lookup.h"

#include <atomic>
#include <climits>

#include "engine/library/file_pattern.h"

namespace pluginlib {

LookupResult Lookup(const Library& library, const PluginQuery& query) {
  const Entry* byMd5 = nullptr;
  const Entry* byPattern = nullptr;
  size_t patternLiterals = 0;
  String fileName = query.path ? FileNamePart(*query.path) : String();
  for (const Entry& entry : library.entries) {
    for (const Key& key : entry.keys) {
      switch (key.kind) {
        case KeyKind::kClsid:
          if (query.clsid && key.bytes == *query.clsid) return {&entry, MatchKind::kClsid};
          break;
        case KeyKind::kMd5:
          // Only the first MD5 hit is kept, so the earliest entry in the file wins.
          if (!byMd5 && query.md5 && key.bytes == *query.md5) byMd5 = &entry;
          break;
        case KeyKind::kPattern: {
          if (!query.path) break;
          size_t literals = PatternLiteralCount(key.pattern);
          // Strictly more: an equally specific pattern later in the file never displaces an earlier one.
          if ((!byPattern || literals > patternLiterals) && MatchFileName(key.pattern, fileName)) {
            byPattern = &entry;
            patternLiterals = literals;
          }
          break;
        }
      }
    }
  }
  if (byMd5) return {byMd5, MatchKind::kMd5};
  if (byPattern) return {byPattern, MatchKind::kPattern};
  return {};
}

int32_t AllocateUnknownNumber() {
  static std::atomic<int32_t> s_next{-1};
  // On failure, compare_exchange_weak reloads n, so each thread retries with the current value and
  // returns the one it swapped out: -1 first, then -2, and so on.
  int32_t n = s_next.load(std::memory_order_relaxed);
  // Stops at INT_MIN instead of wrapping into positive numbers, which belong to the library.
  while (n != INT_MIN && !s_next.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
  // Once the counter holds INT_MIN it is no longer moved, and every later call returns 0.
  return n == INT_MIN ? 0 : n;
}

PluginIdentity IdentityOf(const LookupResult& found) {
  if (found.entry) return {found.entry->number, found.entry->level};
  // Each call for an unknown plug-in draws a new number, so two calls for one plug-in give two
  // different numbers.
  return {AllocateUnknownNumber(), kUnknownLevel};
}

}  // namespace pluginlib
