// The places the scanner walks, in the order it walks them, with the hives Windows reads each from.
#pragma once

#include "engine/scan/registration_win.h"

namespace vplug {

enum class PlaceKind {
  kKeysNamedByClsid,    // one subkey per plug-in, named by its CLSID
  kValuesNamedByClsid,  // one value per plug-in, named by its CLSID (other values are layout or state)
  kExtensionKeys,       // one subkey per extension, naming ClsidExtension or Exec
};

constexpr unsigned HiveBit(Hive hive) { return 1u << static_cast<unsigned>(hive); }
constexpr unsigned kBothHives = HiveBit(Hive::kMachine) | HiveBit(Hive::kUser);

struct PlaceSpec {
  Place place;
  PlaceKind kind;
  const wchar_t* keyPath;  // below the hive's root
  unsigned hives;
};

#define VPLUG_IE L"Software\\Microsoft\\Internet Explorer"
#define VPLUG_EXPLORER L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"
inline constexpr PlaceSpec kScanPlaces[] = {
    {Place::kBrowserHelper, PlaceKind::kKeysNamedByClsid, VPLUG_EXPLORER L"\\Browser Helper Objects", kBothHives},
    {Place::kToolbar, PlaceKind::kValuesNamedByClsid, VPLUG_IE L"\\Toolbar", kBothHives},
    {Place::kToolbar, PlaceKind::kValuesNamedByClsid, VPLUG_IE L"\\Toolbar\\WebBrowser", HiveBit(Hive::kUser)},
    {Place::kToolbar, PlaceKind::kValuesNamedByClsid, VPLUG_IE L"\\Toolbar\\ShellBrowser", HiveBit(Hive::kUser)},
    {Place::kToolbar, PlaceKind::kValuesNamedByClsid, VPLUG_IE L"\\Toolbar\\Explorer", HiveBit(Hive::kUser)},
    {Place::kExtension, PlaceKind::kExtensionKeys, VPLUG_IE L"\\Extensions", kBothHives},
    {Place::kUrlSearchHook, PlaceKind::kValuesNamedByClsid, VPLUG_IE L"\\URLSearchHooks", kBothHives},
    {Place::kShellExecuteHook, PlaceKind::kValuesNamedByClsid, VPLUG_EXPLORER L"\\ShellExecuteHooks", kBothHives},
    {Place::kActiveX, PlaceKind::kKeysNamedByClsid,
     L"Software\\Microsoft\\Code Store Database\\Distribution Units", kBothHives},
};
#undef VPLUG_IE
#undef VPLUG_EXPLORER

}  // namespace vplug
