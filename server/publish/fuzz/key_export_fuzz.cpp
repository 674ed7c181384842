// Fuzzes the key export parser, which decides the key every client build trusts: no crash, no read past the
// input, and every accepted text names an RSA-3072 modulus (top bit set, odd) that the export writer spells back
// into a text the parser reads as the same modulus.
#include "server/publish/key_export.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tessaro::publish;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Modulus modulus{};
    std::string error;
    if (!ParseKeyExport(text, modulus, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    if ((modulus[0] & 0x80) == 0 || (modulus[kRsaBytes - 1] & 1) == 0)
        std::abort();
    Modulus again{};
    if (!ParseKeyExport(FormatKeyExport(modulus, "fuzz"), again, error) || again != modulus)
        std::abort();
    return 0;
}
