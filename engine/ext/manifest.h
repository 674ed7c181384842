// The quarantine entry's manifest: what was saved before anything was removed, enough to put it back.
// Portable (no Windows header): the Windows half reads and writes the file, this half turns it into text
// and back, and checks every field of a manifest read from disk, since the entry folder may have been altered.
//
// Format, version 1: ASCII text (so also UTF-8), one record per line ending in LF (a CR before it is
// ignored), fields separated by exactly one space, so an empty field shows as two spaces in a row (or a
// trailing space). Text fields are UTF-16 code units: printable ASCII other than space and '%' stands for
// itself, every other unit is written "%XXXX" (four hex digits), so any registry name survives unchanged.
//
//   vplug-quarantine 1                      first line: magic and format version
//   created <decimal>                       FILETIME (UTC) of the removal, 100 ns units since 1601
//   number <decimal>                        the plug-in number (may be negative)
//   name <text>                             the plug-in's name ("" when none was given)
//   dll-path <text>                         where the DLL lay: "" when none, else an absolute path
//   dll-view <1|2>                          the registry view whose registration named the DLL; absent: 0
//                                           (in view 1 a 32-bit process reaches System32 unredirected)
//   dll-copy <text> <size> <32 hex digits>  the copy's plain file name in the entry folder, its size and MD5;
//                                           absent when no regular file was copied
//   item <key|value> <hive> <view> <present|missing> <text key path> <text value name>
//   key <text relative path>                a key of the preceding whole-key item ("" = the item's own key),
//                                           parents before children
//   value <text relative path> <text name> <type decimal> <hex bytes>
//                                           a value, exactly as stored, below the preceding item; for a value
//                                           item the one line has relative path "" and the item's name
//   end                                     last line: a manifest without it is truncated
//
// Records come in this order: the header, created, number, name, dll-path, an optional dll-view, an optional
// dll-copy, then the items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/digest/md5_digest.h"
#include "support/json/value.h"

namespace vplug {

// Registry and file names are UTF-16 code units: wchar_t on Windows, char16_t in the native tests.
using ExtChar = TmJson::Char;
using ExtString = std::basic_string<ExtChar>;

constexpr uint32_t kManifestVersion = 1;
constexpr size_t kMaxManifestLength = 64u << 20;  // bytes; a larger file is refused unread

struct SavedValue {
  ExtString subkey;  // relative to the item's key, "" for the key itself
  ExtString name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct SavedItem {
  bool wholeKey = true;
  uint32_t hive = 1;  // 1 HKLM, 2 HKCU
  uint32_t view = 0;  // 0 native, 1 64-bit, 2 32-bit
  bool present = false;
  ExtString keyPath;
  ExtString valueName;            // value items only
  std::vector<ExtString> subkeys;  // whole keys: "" and every key below, parents first
  std::vector<SavedValue> values;
};

struct Manifest {
  uint64_t created = 0;
  int32_t number = 0;
  ExtString pluginName;
  ExtString dllPath;
  uint32_t dllView = 0;  // 0 native, 1 64-bit, 2 32-bit
  bool hasCopy = false;
  ExtString copyName;  // a plain file name inside the entry folder
  uint64_t copySize = 0;
  RezIru::Md5Digest copyMd5 = {};
  std::vector<SavedItem> items;
};

std::string WriteManifest(const Manifest& manifest);

enum class ManifestError {
  kNone = 0,
  kTooLong,
  kBadHeader,      // not a manifest, or another version
  kBadRecord,      // a line of an unknown kind, out of order, or with the wrong number of fields
  kBadField,       // a field that does not parse (number, hex, escape, hive, view, ...)
  kUnsafeName,     // the copy's name is not a plain file name
  kTruncated,      // no "end" line
};

// Fills manifest only when the whole text is valid.
ManifestError ParseManifest(const std::string& text, Manifest& manifest);

// "X:\..." or "\\server\...": where a DLL can lie. Relative and drive-relative paths are not.
bool IsAbsoluteWindowsPath(const ExtString& path);

// A text field as the manifest writes it (printable ASCII, "%XXXX" for every other unit), and back.
std::string EscapeText(const ExtString& text);
bool UnescapeText(const std::string& field, ExtString& text);

// A plain file name: 1..255 units, no separator, drive colon, control character, wildcard, and not "." or "..".
bool IsPlainFileName(const ExtString& name);

}  // namespace vplug
