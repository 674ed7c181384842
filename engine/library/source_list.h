// The publishing tool's readable source list, turned into a library after every check the reader makes and
// a few more (over-broad patterns, keys claimed by two plug-ins).
//
// UTF-8 text. '#' starts a comment line; blank lines are ignored. Each plug-in is a block:
//
//   [plugin 1001]
//   level = 5
//   name = Example Toolbar
//   type = BHO
//   maker = Example Maker
//   description = What it does
//   clsid = {12345678-9abc-def0-1234-56789abcdef0}
//   md5 = 0123456789abcdef0123456789abcdef
//   pattern = exampletb*.dll
//
// number, level (1 to 5) and name are required, and at least one clsid, md5 or pattern line; type, maker
// and description once at most; clsid, md5 and pattern may repeat. Spaces around '=' and at line ends are
// trimmed.
#pragma once

#include <string>
#include <string_view>

#include "engine/library/library.h"

namespace pluginlib {

// On failure returns false and sets *error to "line N: what is wrong"; *library then holds a partial list to discard.
// May throw std::bad_alloc.
bool ParseSourceList(std::string_view text, Library* library, std::string* error);

// Parses a CLSID in registry form, "{8-4-4-4-12}" hex, into the GUID's in-memory layout.
bool ParseClsid(std::string_view text, Bytes16* out);

}  // namespace pluginlib
