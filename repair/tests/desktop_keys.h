// Registry places of the desktop repairs, as the tests seed and inspect them. Written out here rather than taken
// from the product, so that a wrong name in the product shows.
#pragma once

namespace test {

constexpr wchar_t kNewKey[] = L"Directory\\Background\\shellex\\ContextMenuHandlers\\New";
constexpr wchar_t kHide[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons";
constexpr wchar_t kClassic[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\ClassicStartMenu";
constexpr wchar_t kNewPanel[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";
constexpr wchar_t kIE[] = L"{871C5380-42A0-1069-A2EA-08002B30309D}";
constexpr wchar_t kBin[] = L"{645FF040-5081-101B-9F08-00AA002F954E}";
constexpr wchar_t kNameSpace[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\explorer\\Desktop\\NameSpace";
constexpr wchar_t kComponents[] = L"Software\\Microsoft\\Internet Explorer\\Desktop\\Components";
constexpr wchar_t kAdvanced[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

}  // namespace test
