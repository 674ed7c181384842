// HTTP dates (Date, Last-Modified, If-Modified-Since).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::vendor {

// IMF-fixdate, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(std::time_t when);

// Accepts the three forms HTTP/1.1 allows (IMF-fixdate, RFC 850, asctime); nothing on anything else.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

} // namespace tessaro::vendor
