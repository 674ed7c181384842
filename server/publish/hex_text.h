// Lower-case hex, two digits a byte: how manifests spell digests and key exports spell moduli.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaro::publish {

inline std::string HexOf(const uint8_t* bytes, size_t length)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

} // namespace tessaro::publish
