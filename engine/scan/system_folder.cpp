/*
 * Maps a path that lies in a Windows folder's System32 onto another folder name, as text only.
 * ComponentsAt matches a component regardless of letter case and must end at '\' or at the end of
 * the path. SameFolderPrefix matches the folder's leading units. RedirectSystemFolder first strips
 * trailing '\' from windowsFolder, then uses both checks to decide, and swaps the eight units of
 * "System32" in place.
 */
#include "engine/scan/system_folder.h"

namespace vplug {
namespace {

using pluginlib::Char;
using pluginlib::String;

Char LowerAscii(Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c; }

// Whether path continues at offset with the ASCII text (letter case ignored) followed by '\' or the end.
bool ComponentsAt(const String& path, size_t offset, const char* text) {
  for (; *text; ++text, ++offset)
    if (offset >= path.size() || LowerAscii(path[offset]) != static_cast<Char>(*text)) return false;
  return offset == path.size() || path[offset] == '\\';
}

bool SameFolderPrefix(const String& path, const String& folder) {
  if (path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i)
    if (LowerAscii(path[i]) != LowerAscii(folder[i])) return false;
  return true;
}

}  // namespace

bool RedirectSystemFolder(String& path, const String& windowsFolder, const String& replacement) {
  static const char* const kExempt[] = {"catroot", "catroot2", "driverstore", "drivers\\etc", "logfiles", "spool"};
  String folder = windowsFolder;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  // With windowsFolder "C:\Windows\" trimmed to "C:\Windows" (10 units),
  // "c:\windows\system32\a.dll" passes: path[10] is '\' and "system32" follows at 11.
  if (folder.empty() || !SameFolderPrefix(path, folder) || path.size() <= folder.size() ||
      path[folder.size()] != '\\' || !ComponentsAt(path, folder.size() + 1, "system32"))
    return false;
  // Here rest is 10 + 1 + 8 = 19, the '\' after System32; when it equals the size, the path is
  // System32 itself and no exempt folder applies.
  size_t rest = folder.size() + 1 + 8;  // past "System32"
  if (rest < path.size())
    for (const char* exempt : kExempt)
      if (ComponentsAt(path, rest + 1, exempt)) return false;
  // Only those eight units change, so the folder's own spelling and everything after System32 stay
  // as they were.
  path.replace(folder.size() + 1, 8, replacement);
  return true;
}

}  // namespace vplug
