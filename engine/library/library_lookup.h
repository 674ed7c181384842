// Looking a plug-in up in the library, and the numbers of plug-ins it does not know.
//
// Precedence when several entries match: a CLSID match wins over an MD5 match, which wins over a pattern
// match; among patterns the one with the most literal characters wins; among equals the entry (and key) that
// comes first in the file.
#pragma once

#include <cstdint>

#include "engine/library/library.h"

namespace pluginlib {

// What the engine knows of one plug-in it found. A null field is not compared.
struct PluginQuery {
  const Bytes16* clsid = nullptr;
  const Bytes16* md5 = nullptr;
  const String* path = nullptr;  // only its file name is matched against patterns
};

enum class MatchKind { kNone, kClsid, kMd5, kPattern };

struct LookupResult {
  const Entry* entry = nullptr;  // null: unknown
  MatchKind by = MatchKind::kNone;
};

LookupResult Lookup(const Library& library, const PluginQuery& query);

// A number for a plug-in the library does not know: negative, never handed out twice in this process
// (thread-safe). Returns 0 only once 2^31 numbers have been used up.
int32_t AllocateUnknownNumber();

// The identity and level the engine reports: the entry's, or a fresh negative number and kUnknownLevel.
struct PluginIdentity {
  int32_t number = 0;
  uint32_t level = kUnknownLevel;
};
PluginIdentity IdentityOf(const LookupResult& found);

}  // namespace pluginlib
