// An MD5 value: what the plug-in library and the quarantine manifest store. Apart from the hasher (md5.h), so
// that code which only keeps or compares digests needs no crypto library.
#pragma once

#include <array>
#include <cstdint>

namespace RezIru {

using Md5Digest = std::array<uint8_t, 16>;

}  // namespace RezIru
