// The nesting pre-scan behind PreScanList, exposed for the tests and the fuzz target.
#pragma once
#include <string_view>

#include "config_fix/game_lists.h"

namespace gamefix {

// The deepest element TinyXML creates when the readers parse `bytes` (root element = 1), found without
// recursion. Stops as soon as the depth passes `limit` and then returns limit + 1.
int ListNestingDepth(std::string_view bytes, int limit);

}  // namespace gamefix
