/*
 * Gives the compiled-in signing keys as a fixed two-entry table, with the count of entries in use
 * taken from the generated data.
 */
#include "support/trust/trusted_keys.h"

#include "trusted_keys_data.h"

namespace RezIru {

static_assert(sizeof(trusted_keys_data::kCurrent) == kSignatureKeyBytes, "the current key is RSA-3072");
// The next key's size is checked only when two keys are in use.
static_assert(trusted_keys_data::kCount == 1 || sizeof(trusted_keys_data::kNext) == kSignatureKeyBytes,
              "the next key is RSA-3072");

// Both entries always exist, and callers must read only the first `count` of them. The static
// table is built once and outlives every caller.
const SignaturePublicKey* TrustedSigningKeys(size_t& count) {
  static const SignaturePublicKey keys[2] = {
      {trusted_keys_data::kCurrent, sizeof(trusted_keys_data::kCurrent)},
      {trusted_keys_data::kNext, sizeof(trusted_keys_data::kNext)},
  };
  count = trusted_keys_data::kCount;
  return keys;
}

}  // namespace RezIru
