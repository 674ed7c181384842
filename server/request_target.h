// Splits an HTTP request target into safe path segments and the raw query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaro::vendor {

enum class TargetError {
    None,
    NotAPath,      // neither origin form ("/...") nor an http:// absolute form
    BadEscape,     // '%' not followed by two hex digits
    NulByte,       // raw or escaped NUL
    Backslash,     // raw or escaped '\'; clients turn backslashes into '/'
    DotSegment,    // "." or ".." as a segment, raw or escaped
};

struct RequestTarget {
    // Percent-decoded path segments; empty segments ("//") are dropped, none is "." or "..".
    std::vector<std::string> segments;
    bool endsWithSlash = false;
    // Everything after the first '?', as received (the query may hold further '?').
    std::string_view query;
};

// The origin form of a target: "/path?query" as sent, or the part of an absolute-form target ("http://host[:port]/
// path?query", which HTTP/1.1 servers must accept and some WinINet versions send) from its path on. Empty when an
// absolute form has no path. Any other text comes back as it is (and fails ParseRequestTarget).
std::string_view OriginForm(std::string_view raw);

// `raw` must outlive the result's query view.
TargetError ParseRequestTarget(std::string_view raw, RequestTarget& out);

// Percent-decodes `text`; returns false on a malformed escape. '+' stays '+'.
bool PercentDecode(std::string_view text, std::string& out);

// For display: a '%' without two hex digits stays as it is (the text was never escaped by its sender).
std::string PercentDecodeLenient(std::string_view text);

// ASCII case folding only: the paths clients ask for are ASCII.
std::string AsciiLower(std::string_view text);
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

} // namespace tessaro::vendor
