// The public-key export form, which the client build reads for its trusted keys (cmake/SigningKeys.cmake):
//
//   # comment lines, any number, each starting with '#'
//   modulus <768 lower-case hex digits>
//
// LF line ends, nothing after the modulus line. The key is RSA-3072 with exponent 65537, so the modulus is all
// there is to say.
#pragma once

#include "server/publish/rsa_key.h"

#include <string>
#include <string_view>

namespace tessaro::publish {

// The export of `modulus`, with `comment` (one line, without '#') as its first line.
std::string FormatKeyExport(const Modulus& modulus, const std::string& comment);

bool ParseKeyExport(std::string_view text, Modulus& modulus, std::string& error);

} // namespace tessaro::publish
