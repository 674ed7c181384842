// The public keys this build trusts for downloaded content: slot 0 the current key, slot 1 the next one when
// the build was given one. Compiled in at build time; nothing at run time can add a key. Portable.
#pragma once

#include <cstddef>

#include "support/trust/signature.h"

namespace RezIru {

// `count` receives 1 or 2.
const SignaturePublicKey* TrustedSigningKeys(size_t& count);

}  // namespace RezIru
