// The order of two FileVersion texts, as the version check compares a file's text with the release's.
// Portable: no Windows header.
#pragma once

#include <string>

namespace sysfile {

// The leading dotted numbers of a FileVersion text ("5.1.2600.5512" of "5.1.2600.5512 (xpsp.080413-2111)"):
// the text up to its first space, when that is one to four dotted numbers of at most 65535 each.
bool LeadingVersionNumbers(const std::wstring& text, std::wstring* numbers);

// Negative, zero or positive as a sorts below, with or above b. Where both texts have leading numbers they
// decide, in the file server's version order ("10.0.18362.1350" above "5.1.2600.5512 (...)"); otherwise the
// texts' UTF-16 code units do, a prefix below the longer text.
int CompareVersionTexts(const std::wstring& a, const std::wstring& b);

}  // namespace sysfile
