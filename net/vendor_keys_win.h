// The registry keys of the program and of the vendor's antivirus product under HKEY_LOCAL_MACHINE. They live
// in the 32-bit registry view, where the vendor's 32-bit product keeps them, in both builds.
#pragma once

#include <windows.h>

namespace RezIru {

constexpr REGSAM kVendorKeyView = KEY_WOW64_32KEY;
constexpr wchar_t kMachineIdKey[] = L"software\\tamsu";   // default value: the machine id
constexpr wchar_t kVendorAppKey[] = L"SOFTWARE\\Vlqa";    // "AppPath"; registry names ignore case, so this is
constexpr wchar_t kVendorInstallKey[] = L"SOFTWARE\\VlQA";  // the same key as this one ("Install Path")

}  // namespace RezIru
