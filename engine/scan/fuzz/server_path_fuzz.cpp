// libFuzzer target: random UTF-16 units through the server-path normaliser and the CLSID parser, and the same
// bytes as a PE image through the version-resource locator. Units and bytes live in allocations of exactly
// their length, so AddressSanitizer sees any read past the end (registry data need not be terminated).
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/scan/clsid_text.h"
#include "engine/scan/server_path.h"
#include "engine/scan/system_folder.h"
#include "engine/scan/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t count = size / 2;
  std::unique_ptr<vplug::Char[]> units(new vplug::Char[count ? count : 1]);
  for (size_t i = 0; i < count; ++i) units[i] = static_cast<vplug::Char>(data[2 * i] | data[2 * i + 1] << 8);

  vplug::ServerPath result = vplug::NormaliseServerPath(units.get(), count);
  // The path part is a piece of the input: never longer, never holding a NUL, never padded with blanks.
  if (result.path.size() > count) __builtin_trap();
  for (vplug::Char c : result.path)
    if (c == 0) __builtin_trap();
  if (!result.path.empty() && (result.path.front() == ' ' || result.path.back() == ' ')) __builtin_trap();
  if ((result.form == vplug::PathForm::kEmpty) != result.path.empty()) __builtin_trap();
  // Normalising an unquoted path part again changes nothing.
  size_t first = 0;
  while (first < count && (units[first] == ' ' || units[first] == '\t' || units[first] == '\r' || units[first] == '\n'))
    ++first;
  if ((first == count || units[first] != '"') && !result.hasArguments) {
    vplug::ServerPath again = vplug::NormaliseServerPath(result.path.data(), result.path.size());
    if (again.path != result.path || again.form != result.form) __builtin_trap();
  }

  pluginlib::Bytes16 clsid{};
  vplug::ParseClsidText(units.get(), count, &clsid);
  vplug::RedirectSystemFolder(result.path, u"C:\\Windows", u"SysWOW64");

  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  if (size) memcpy(image.get(), data, size);
  size_t offset = 0, length = 0;
  if (vplug::FindVersionResource(image.get(), size, &offset, &length) && (offset > size || length > size - offset))
    __builtin_trap();
  return 0;
}
