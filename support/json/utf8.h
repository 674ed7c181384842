// UTF-8 to UTF-16 conversion for narrow texts handed to the library.
#pragma once

#include <cstddef>

#include "support/json/value.h"

namespace TmJson {

// Converts UTF-8 bytes as code page 65001 does on Windows: every ill-formed sequence (a stray or missing
// continuation byte, an overlong form, an encoded surrogate, a code point above U+10FFFF) becomes one U+FFFD
// per maximal ill-formed part; code points above U+FFFF become surrogate pairs. May throw std::bad_alloc.
String Utf8ToUtf16(const char* bytes, size_t length);

}  // namespace TmJson
