/*
 * Parses a raw HTTP request target into decoded path segments and a view of the query. It also
 * supplies the ASCII case helpers and two percent decoders used for that. ParseRequestTarget first
 * reduces an absolute form through OriginForm and cuts off the query before decoding. It then
 * decodes the path strictly, refuses NUL and backslash, and only after that splits on '/' and
 * rejects dot segments.
 */
#include "server/request_target.h"

namespace tessaro::vendor {
namespace {

// Maps one hex digit of either case to 0..15; -1 marks any other character, so a caller tests for
// a bad escape with one comparison.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string_view OriginForm(std::string_view raw)
{
    constexpr std::string_view kScheme = "http://";
    if (raw.size() < kScheme.size() || !AsciiEqualNoCase(raw.substr(0, kScheme.size()), kScheme))
        return raw;
    std::string_view rest = raw.substr(kScheme.size());
    size_t end = rest.find_first_of("/?");
    if (end == std::string_view::npos)
        return "/";
    if (rest[end] == '?')
        return {}; // "http://host?x": no path at all
    return rest.substr(end);
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool PercentDecode(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape needs '%' plus two more characters: in "a%4" at i=1 only two characters
        // remain, so decoding fails.
        if (text.size() - i < 3)
            return false;
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // "%2f" gives 2*16+15 = 47, which is '/'.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

std::string PercentDecodeLenient(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int high = -1, low = -1;
        // Unlike PercentDecode, a short or non-hex escape is copied as it stands, so "100%" and
        // "%zz" come out exactly as sent.
        if (text[i] == '%' && text.size() - i >= 3) {
            high = HexValue(text[i + 1]);
            low = HexValue(text[i + 2]);
        }
        if (high < 0 || low < 0) {
            out.push_back(text[i]);
            continue;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

TargetError ParseRequestTarget(std::string_view raw, RequestTarget& out)
{
    out = RequestTarget{};
    std::string_view target = OriginForm(raw);
    if (target.empty() || target.front() != '/')
        return TargetError::NotAPath;

    // The query is cut off before decoding, so an escaped "%3f" stays in the path as a literal
    // '?'.
    size_t queryAt = target.find('?');
    std::string_view path = target.substr(0, queryAt);
    if (queryAt != std::string_view::npos)
        out.query = target.substr(queryAt + 1);

    std::string decoded;
    if (!PercentDecode(path, decoded))
        return TargetError::BadEscape;
    for (char c : decoded) {
        if (c == '\0')
            return TargetError::NulByte;
        if (c == '\\')
            return TargetError::Backslash;
    }

    // Split after decoding, so an escaped '/' separates like a raw one and "..%2f" is caught as "..".
    size_t start = 0;
    // The `<=` lets the empty segment after a trailing '/' be visited; for "/a/" the loop sees "",
    // "a", "" and keeps only "a".
    while (start <= decoded.size()) {
        size_t slash = decoded.find('/', start);
        size_t end = slash == std::string::npos ? decoded.size() : slash;
        std::string_view segment(decoded.data() + start, end - start);
        if (segment == "." || segment == "..")
            return TargetError::DotSegment;
        if (!segment.empty())
            out.segments.emplace_back(segment);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // decoded is never empty here, because the path starts with '/' and decoding keeps it.
    out.endsWithSlash = decoded.back() == '/';
    return TargetError::None;
}

} // namespace tessaro::vendor
