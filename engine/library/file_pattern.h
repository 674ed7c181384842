// File-name patterns of the plug-in library: `*` (any run, also empty) and `?` (one code unit), compared
// without regard to case (ASCII, Latin-1, Greek and Cyrillic letters), and only against the file name, never
// against a directory of the path.
#pragma once

#include <cstddef>

#include "engine/library/library.h"

namespace pluginlib {

enum class PatternCheck {
  kOk = 0,
  kEmpty,
  kTooLong,
  kSeparator,  // a path separator or drive colon: patterns see the file name only
  kOverBroad,  // fewer than two literal characters before the first dot ("*", "*.dll", "?*.ocx")
  kBadUnit,    // a NUL or a lone surrogate
};

const char* PatternCheckText(PatternCheck check);

// Both the publisher and the reader apply this, so a library never holds a pattern that matches every DLL.
PatternCheck CheckPattern(const Char* pattern, size_t count);

// The number of literal (non-wildcard) code units: the more, the more specific the pattern.
size_t PatternLiteralCount(const String& pattern);

// The file name of a path: what follows the last '\\', '/' or ':'.
String FileNamePart(const String& path);

// Matches a whole file name (no directory) against a pattern, ignoring case. Linear in memory, no recursion.
bool MatchFileName(const String& pattern, const String& fileName);

}  // namespace pluginlib
