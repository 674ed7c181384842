#include "engine/scan/registry_text_win.h"

#include "support/win/registry_value_win.h"

namespace vplug {

HRESULT ReadRegistryText(HKEY key, const wchar_t* valueName, RegistryText* out) {
  // The stored units are the text: an odd last byte is no unit, a missing terminator is no fault.
  static const RezIru::RegistryStringRules kRules = {kMaxRegistryTextLength, false, false, false};
  LONG err = RezIru::ReadRegistryString(key, valueName, kRules, &out->text, &out->type);
  return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err);
}

}  // namespace vplug
