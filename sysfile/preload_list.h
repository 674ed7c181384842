// The user's keyboard-layout list ("Keyboard Layout\Preload": values "1", "2", ... holding layout identifiers)
// as the input-method repair rewrites it. Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sysfile {

// Eight hexadecimal digits, as layout identifiers are stored ("00000804", "E0010804").
bool IsLayoutId(const std::wstring& text);

// The list to write: unless a US layout was found (or an English one replaced by the Chinese one), first the
// system's own layout ("00000804" on UI language 2052, else "00000409"); then the valid layouts in the order
// found. Each identifier once (hexadecimal digits compared without regard to case), at its first place.
std::vector<std::wstring> PreloadList(bool usLayout, uint16_t uiLanguage, const std::vector<std::wstring>& layouts);

// Whether a value of the Preload key is numbered past a list of count entries ("7" past 6), so that the
// rewrite deletes it: a name of decimal digits only whose number is larger than count.
bool NumberedPast(const std::wstring& name, size_t count);

}  // namespace sysfile
