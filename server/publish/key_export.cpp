/*
 * Writes and reads the public-key export. FormatKeyExport emits two comment lines and the modulus
 * line. ParseKeyExport accepts comment lines followed by exactly one modulus line, which must come
 * last, and passes its hex to ParseModulus. The modulus is spelled most significant byte first.
 */
#include "server/publish/key_export.h"

#include "server/publish/hex_text.h"

namespace tessaro::publish {
namespace {

// The trailing space is part of the key, so "modulus" followed by a tab, or directly by the
// digits, is refused.
constexpr std::string_view kModulusKey = "modulus ";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1; // upper case too: the form has one spelling
}

bool ParseModulus(std::string_view hex, Modulus& modulus, std::string& error)
{
    if (hex.size() != 2 * kRsaBytes) {
        error = "the modulus has " + std::to_string(hex.size()) + " hex digits; an RSA-3072 key has 768";
        return false;
    }
    Modulus out{};
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            error = "the modulus holds a character that is no lower-case hex digit";
            return false;
        }
        out[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    // A set top bit in the first byte means the full 3072-bit length. An odd last byte means an
    // odd number, as a product of two odd primes is.
    if ((out[0] & 0x80) == 0 || (out[kRsaBytes - 1] & 1) == 0) {
        error = "the modulus is not that of an RSA-3072 key (top bit clear or even)";
        return false;
    }
    modulus = out;
    return true;
}

} // namespace

std::string FormatKeyExport(const Modulus& modulus, const std::string& comment)
{
    std::string text = "# " + comment + "\n# RSA-3072, exponent 65537\n";
    text += kModulusKey;
    text += HexOf(modulus.data(), modulus.size());
    text += '\n';
    return text;
}

bool ParseKeyExport(std::string_view text, Modulus& modulus, std::string& error)
{
    size_t start = 0;
    size_t lineNumber = 0;
    bool found = false;
    Modulus parsed{};
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // This is checked at the next line, so one LF after the modulus line ends the text. Any
        // further line, even an empty one, is refused.
        if (found) {
            error = where + "nothing may follow the modulus line";
            return false;
        }
        if (line.find('\r') != std::string_view::npos) {
            error = where + "carriage return; the form has LF line ends";
            return false;
        }
        if (!line.empty() && line.front() == '#')
            continue;
        // An empty line before the modulus is neither a comment nor the modulus line, so it is
        // refused here.
        if (line.substr(0, kModulusKey.size()) != kModulusKey) {
            error = where + "neither a '#' comment nor the modulus line";
            return false;
        }
        if (!ParseModulus(line.substr(kModulusKey.size()), parsed, error)) {
            // ParseModulus has already written its message into error, and the line prefix is
            // added in front of it.
            error = where + error;
            return false;
        }
        found = true;
    }
    if (!found) {
        error = "no modulus line";
        return false;
    }
    modulus = parsed;
    return true;
}

} // namespace tessaro::publish
