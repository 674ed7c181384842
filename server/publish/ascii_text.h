// ASCII text between the publisher's byte strings and the system-file code's wide strings. Only for text already
// known to be ASCII (names checked against the manifest rules, keys, versions, hex digits).
#pragma once

#include <string>

namespace tessaro::publish {

inline std::wstring WidenAscii(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

inline std::string NarrowAscii(const std::wstring& ascii)
{
    std::string text;
    text.reserve(ascii.size());
    for (wchar_t c : ascii)
        text += static_cast<char>(c);
    return text;
}

inline std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace tessaro::publish
