/*
 * Formats a time as an IMF-fixdate in UTC and parses the three HTTP date forms back to a time_t.
 */
#include "server/http_date.h"

#include <cstring>

namespace tessaro::vendor {

std::string FormatHttpDate(std::time_t when)
{
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return std::string(text, length);
}

std::optional<std::time_t> ParseHttpDate(std::string_view text)
{
    if (text.size() > 64)
        return std::nullopt;
    // Copied because strptime needs a NUL-terminated string; each format must consume the whole
    // text, and timegm reads the fields as UTC.
    std::string copy(text);
    static const char* const kFormats[] = {
        "%a, %d %b %Y %H:%M:%S GMT", // IMF-fixdate
        "%A, %d-%b-%y %H:%M:%S GMT", // RFC 850
        "%a %b %e %H:%M:%S %Y",      // asctime
    };
    for (const char* format : kFormats) {
        std::tm utc{};
        const char* end = strptime(copy.c_str(), format, &utc);
        if (end && *end == '\0')
            return timegm(&utc);
    }
    return std::nullopt;
}

} // namespace tessaro::vendor
