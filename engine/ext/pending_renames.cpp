/*
 * Edits the MULTI_SZ-style list of PendingFileRenameOperations as raw UTF-16 units. SplitPairs
 * cuts the list into source/target pairs, where an empty target marks a deletion.
 * FindAppendedDeletion compares the list before and after a removal to find the one deletion that
 * was appended. CancelPendingDelete takes that deletion back out. A pair is named by its source
 * and its ordinal among deletions of that source, kept as text by FormatPendingPair and
 * ParsePendingPair.
 */
#include "engine/ext/pending_renames.h"

#include <algorithm>
#include <cstddef>

namespace vplug {
namespace {

struct Pair {
  size_t begin, sourceEnd, end;  // [begin, sourceEnd) the source, its NUL, the target, end: after its NUL
  // A deletion's target is empty, so only the source's NUL and the empty target's NUL follow the
  // source: end is sourceEnd + 2.
  bool IsDeletion() const { return end == sourceEnd + 2; }
};

// The pairs of a list and where its tail starts. A pair starts with a non-empty source; an empty string where a
// source would start ends the list, and whatever follows it (normally nothing but the terminator) is the tail.
bool SplitPairs(const std::vector<ExtChar>& units, std::vector<Pair>& pairs, size_t& tail) {
  size_t i = 0;
  while (i < units.size() && units[i] != 0) {
    size_t sourceEnd = i;
    while (sourceEnd < units.size() && units[sourceEnd]) ++sourceEnd;
    // A source or target without its NUL makes the whole list malformed.
    if (sourceEnd == units.size()) return false;
    size_t targetEnd = sourceEnd + 1;
    while (targetEnd < units.size() && units[targetEnd]) ++targetEnd;
    if (targetEnd >= units.size()) return false;
    pairs.push_back({i, sourceEnd, targetEnd + 1});
    i = targetEnd + 1;
  }
  tail = i;
  return true;
}

bool IsSource(const std::vector<ExtChar>& units, const Pair& p, const ExtString& source) {
  return p.sourceEnd - p.begin == source.size() &&
         std::equal(source.begin(), source.end(), units.begin() + static_cast<std::ptrdiff_t>(p.begin));
}

}  // namespace

bool FindAppendedDeletion(const std::vector<ExtChar>& before, const std::vector<ExtChar>& after, PendingPair& pair) {
  std::vector<Pair> old, now;
  size_t oldTail = 0, nowTail = 0;
  if (!SplitPairs(before, old, oldTail) || !SplitPairs(after, now, nowTail)) return false;
  if (now.size() != old.size() + 1 || !now.back().IsDeletion()) return false;
  // Every unit up to the end of the old pairs must be unchanged; the tails are not compared.
  const size_t kept = old.empty() ? 0 : old.back().end;
  if (kept > after.size() || !std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(kept), after.begin()))
    return false;
  const Pair& added = now.back();
  PendingPair found;
  found.source.assign(after.begin() + static_cast<std::ptrdiff_t>(added.begin),
                      after.begin() + static_cast<std::ptrdiff_t>(added.sourceEnd));
  found.ordinal = 0;
  // The ordinal counts deletions of the same source in the new list, the added one included: with
  // one earlier deletion of that path it is 2.
  for (const Pair& p : now) found.ordinal += p.IsDeletion() && IsSource(after, p, found.source) ? 1 : 0;
  pair = found;
  return true;
}

PendingEditResult CancelPendingDelete(std::vector<ExtChar>& units, const PendingPair& pair) {
  std::vector<Pair> pairs;
  size_t tail = 0;
  if (!SplitPairs(units, pairs, tail)) return PendingEditResult::kMalformed;
  if (pair.source.empty() || pair.ordinal == 0) return PendingEditResult::kUnchanged;
  const Pair* chosen = nullptr;
  uint32_t seen = 0;
  for (const Pair& p : pairs) {
    if (!p.IsDeletion() || !IsSource(units, p, pair.source)) continue;
    chosen = &p;
    // When fewer deletions match than the ordinal asks for, chosen is left at the last match.
    if (++seen == pair.ordinal) break;
  }
  if (!chosen) return PendingEditResult::kUnchanged;
  // Removes the source, its NUL and the empty target's NUL: the source's length plus 2 units.
  units.erase(units.begin() + static_cast<std::ptrdiff_t>(chosen->begin),
              units.begin() + static_cast<std::ptrdiff_t>(chosen->end));
  return PendingEditResult::kChanged;
}

std::string FormatPendingPair(const PendingPair& pair) {
  // Example: ordinal 2 and source C:\a b.dll give "2 C:\a%0020b.dll".
  return std::to_string(pair.ordinal) + " " + EscapeText(pair.source);
}

bool ParsePendingPair(const std::string& text, PendingPair& pair) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  size_t space = line.find(' ');
  // The ordinal is 1 to 9 digits before the first space, so it fits uint32_t.
  if (space == 0 || space == std::string::npos || space > 9) return false;
  uint32_t ordinal = 0;
  for (size_t i = 0; i < space; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    ordinal = ordinal * 10 + static_cast<uint32_t>(line[i] - '0');
  }
  PendingPair parsed;
  if (ordinal == 0 || !UnescapeText(line.substr(space + 1), parsed.source) || parsed.source.empty()) return false;
  parsed.ordinal = ordinal;
  pair = parsed;
  return true;
}

}  // namespace vplug
