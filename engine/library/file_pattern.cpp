/*
 * Checks, ranks and matches the file-name patterns that library entries key on. CheckPattern
 * screens a pattern before it is stored, so MatchFileName can assume it holds no separator, NUL or
 * lone surrogate. FileNamePart cuts a path down to the name that MatchFileName compares, and
 * PatternLiteralCount ranks competing matches. Case is folded one code unit at a time on both
 * sides, so no string is ever rewritten.
 */
#include "engine/library/file_pattern.h"

namespace pluginlib {
namespace {

// Minimum literal code units before the first dot: one letter ("a*.dll") still matches far too much.
constexpr size_t kMinStemLiterals = 2;

bool IsWildcard(Char c) { return c == u'*' || c == u'?'; }
bool IsSeparator(Char c) { return c == u'\\' || c == u'/' || c == u':'; }

// Simple case folding for the scripts plug-in file names use; other code units compare as they are.
Char Fold(Char c) {
  // Each range adds a fixed offset. For example, U+0401 becomes U+0451 by the 0x50 step, while
  // U+00D7 and U+03A2 are kept out of their ranges because neither is a capital letter.
  char16_t u = static_cast<char16_t>(c);
  if (u >= u'A' && u <= u'Z') return static_cast<Char>(u + 0x20);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<Char>(u + 0x20);      // Latin-1
  if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return static_cast<Char>(u + 0x20);  // Greek
  if (u >= 0x410 && u <= 0x42F) return static_cast<Char>(u + 0x20);                // Cyrillic
  if (u >= 0x400 && u <= 0x40F) return static_cast<Char>(u + 0x50);
  return c;
}

}  // namespace

const char* PatternCheckText(PatternCheck check) {
  switch (check) {
    case PatternCheck::kOk: return "ok";
    case PatternCheck::kEmpty: return "empty pattern";
    case PatternCheck::kTooLong: return "pattern longer than 260 characters";
    case PatternCheck::kSeparator: return "pattern holds a path separator or colon (patterns match the file name only)";
    case PatternCheck::kOverBroad: return "over-broad pattern: it needs at least two literal characters before the extension";
    case PatternCheck::kBadUnit: return "pattern holds a NUL or a lone surrogate";
  }
  return "unknown pattern problem";
}

PatternCheck CheckPattern(const Char* pattern, size_t count) {
  if (count == 0) return PatternCheck::kEmpty;
  if (count > kMaxPatternCount) return PatternCheck::kTooLong;
  size_t firstDot = count;
  for (size_t i = 0; i < count; ++i) {
    char16_t u = static_cast<char16_t>(pattern[i]);
    if (u == 0) return PatternCheck::kBadUnit;
    // A high surrogate must be followed by a low one, and the pair is skipped as a unit, so any
    // low surrogate met by itself is lone.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= count || static_cast<char16_t>(pattern[i + 1]) < 0xDC00 ||
          static_cast<char16_t>(pattern[i + 1]) > 0xDFFF)
        return PatternCheck::kBadUnit;
      ++i;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return PatternCheck::kBadUnit;
    if (IsSeparator(pattern[i])) return PatternCheck::kSeparator;
    if (u == u'.' && firstDot == count) firstDot = i;
  }
  // Wildcards do not count as literals. In "ab*.dll" the stem "ab*" holds 2 literals and passes,
  // while "a?.dll" holds 1 and is over-broad. Without a dot, the whole pattern is the stem.
  size_t stemLiterals = 0;
  for (size_t i = 0; i < firstDot; ++i)
    if (!IsWildcard(pattern[i])) ++stemLiterals;
  return stemLiterals < kMinStemLiterals ? PatternCheck::kOverBroad : PatternCheck::kOk;
}

size_t PatternLiteralCount(const String& pattern) {
  size_t n = 0;
  for (Char c : pattern)
    if (!IsWildcard(c)) ++n;
  return n;
}

// "C:\\dir\\A.DLL" gives "A.DLL", and the colon rule turns "C:a.dll" into "a.dll". A path ending
// in a separator gives an empty name.
String FileNamePart(const String& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i])) start = i + 1;
  return path.substr(start);
}

bool MatchFileName(const String& pattern, const String& fileName) {
  // Greedy with one back-track point: the last '*' seen takes one more unit whenever the rest fails.
  size_t p = 0, n = 0;
  size_t starP = String::npos, starN = 0;
  // Trace of "ab*.dll" against "abc.dll": 'a' and 'b' match, '*' records starP 2 and starN 2, and
  // '.' fails on 'c'. The star then takes 'c' (n becomes 3), and ".dll" matches to the end. A '?'
  // takes any unit without folding.
  while (n < fileName.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(fileName[n]))) {
      ++p;
      ++n;
    } else if (starP != String::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Once the name is used up, the pattern matches only if the trailing-star skip reached its end,
  // since each '*' may take an empty run: "ab*" matches "ab".
  return p == pattern.size();
}

}  // namespace pluginlib
