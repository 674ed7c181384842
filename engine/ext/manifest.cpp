/*
 * Converts a Manifest to the line format described in manifest.h and back. WriteManifest emits the
 * records in the fixed order. ParseManifest splits the text into LF-terminated lines, checks the
 * header, and feeds each later line as space-separated fields to a Reader. It accepts the result
 * only at an "end" line that closes the text. Reader walks the four fixed records by stage, then
 * takes dll-view, dll-copy and the items, each checked against what came before it.
 */
#include "engine/ext/manifest.h"

#include <algorithm>

namespace vplug {
namespace {

const char kMagic[] = "vplug-quarantine";
const char kHex[] = "0123456789abcdef";

// Example: "a b%" becomes "a%0020b%0025"; each escape is the full 16-bit unit as four lowercase
// hex digits, high nibble first.
void AppendText(std::string& out, const ExtString& text) {
  for (ExtChar c : text) {
    auto unit = static_cast<uint32_t>(c);
    if (unit > 0x20 && unit < 0x7F && unit != '%') {
      out += static_cast<char>(unit);
      continue;
    }
    out += '%';
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
  }
}

void AppendHex(std::string& out, const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A raw byte must be printable ASCII other than space, and '%' needs four hex digits after it;
// "%0041" also decodes to 'A', though the writer never emits it, and out replaces text only on
// success.
bool ParseText(const std::string& field, ExtString& text) {
  ExtString out;
  for (size_t i = 0; i < field.size(); ++i) {
    auto c = static_cast<unsigned char>(field[i]);
    if (c != '%') {
      if (c <= 0x20 || c >= 0x7F) return false;
      out += static_cast<ExtChar>(c);
      continue;
    }
    // Fewer than five characters from the '%' on means an incomplete escape, such as "%41" at the
    // end of a field.
    if (field.size() - i < 5) return false;
    uint32_t unit = 0;
    for (size_t k = 1; k <= 4; ++k) {
      int d = HexDigit(field[i + k]);
      if (d < 0) return false;
      unit = unit << 4 | static_cast<uint32_t>(d);
    }
    out += static_cast<ExtChar>(unit);
    // Together with the loop's ++i, this moves past the '%' and its four digits.
    i += 4;
  }
  text.swap(out);
  return true;
}

bool ParseHex(const std::string& field, std::vector<uint8_t>& bytes) {
  if (field.size() % 2) return false;
  std::vector<uint8_t> out(field.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = HexDigit(field[2 * i]), lo = HexDigit(field[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  bytes.swap(out);
  return true;
}

// Decimal digits only (with one leading '-' when negative is allowed), no leading '+' or spaces, no overflow.
bool ParseUnsigned(const std::string& field, uint64_t limit, uint64_t& value) {
  if (field.empty() || field.size() > 20) return false;
  uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    auto d = static_cast<uint64_t>(c - '0');
    // Refuses a digit when v * 10 + d would pass limit, checked without overflow: with limit 2,
    // "10" fails at the 0, because 1 > (2 - 0) / 10.
    if (d > limit || v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  value = v;
  return true;
}

bool ParseLong(const std::string& field, int32_t& value) {
  bool negative = !field.empty() && field[0] == '-';
  uint64_t magnitude = 0;
  // The magnitude limit is one larger for negatives, so "-2147483648" parses; "-0" gives 0, and
  // "--1" fails in ParseUnsigned.
  if (!ParseUnsigned(negative ? field.substr(1) : field, negative ? 0x80000000u : 0x7FFFFFFFu, magnitude))
    return false;
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return true;
}

// Splits at every single space: "a  b" gives "a", "", "b", a trailing space adds an empty last
// field, and an empty line gives one empty field, so f[0] always exists.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space - start));
    if (space == std::string::npos) return fields;
    start = space + 1;
  }
}

// An empty path counts as relative (the item's own key); otherwise there is no leading or trailing
// backslash and no empty component between two backslashes.
bool IsRelativeKeyPath(const ExtString& path) {
  if (path.empty()) return true;
  if (path.front() == '\\' || path.back() == '\\') return false;
  return path.find(ExtString(2, ExtChar('\\'))) == ExtString::npos;
}

// One line of the body at a time, in the order the format fixes.
class Reader {
public:
  explicit Reader(Manifest& m) : m_(m) {}

  ManifestError Line(const std::vector<std::string>& f) {
    const std::string& kind = f[0];
    size_t n = f.size();
    // The first four records must be created, number, name and dll-path in that order, each with
    // exactly one field after its kind.
    if (m_stage < kFixedRecords) {
      static const char* const kOrder[kFixedRecords] = {"created", "number", "name", "dll-path"};
      if (kind != kOrder[m_stage] || n != 2) return ManifestError::kBadRecord;
      bool ok = true;
      switch (m_stage++) {
        case 0: ok = ParseUnsigned(f[1], UINT64_MAX, m_.created); break;
        case 1: ok = ParseLong(f[1], m_.number); break;
        case 2: ok = ParseText(f[1], m_.pluginName); break;
        default:
          // dll-path is either empty (no DLL) or absolute.
          ok = ParseText(f[1], m_.dllPath) && (m_.dllPath.empty() || IsAbsoluteWindowsPath(m_.dllPath));
          break;
      }
      return ok ? ManifestError::kNone : ManifestError::kBadField;
    }
    if (kind == "dll-view") {
      uint64_t view = 0;
      // dll-view needs a non-empty dll-path, appears at most once and must precede dll-copy and
      // every item; only 1 or 2 are accepted, since absence stands for 0.
      if (n != 2 || m_viewSeen || m_.hasCopy || !m_.items.empty() || m_.dllPath.empty())
        return ManifestError::kBadRecord;
      if (!ParseUnsigned(f[1], 2, view) || view == 0) return ManifestError::kBadField;
      m_.dllView = static_cast<uint32_t>(view);
      m_viewSeen = true;
      return ManifestError::kNone;
    }
    if (kind == "dll-copy") {
      // At most one dll-copy, before any item and only with a dll-path; the MD5 must be exactly as
      // many bytes as copyMd5.
      if (n != 4 || m_.hasCopy || !m_.items.empty() || m_.dllPath.empty()) return ManifestError::kBadRecord;
      std::vector<uint8_t> md5;
      if (!ParseText(f[1], m_.copyName) || !ParseUnsigned(f[2], UINT64_MAX, m_.copySize) ||
          !ParseHex(f[3], md5) || md5.size() != m_.copyMd5.size())
        return ManifestError::kBadField;
      // A name that could leave the entry folder is reported as kUnsafeName, apart from fields
      // that do not parse.
      if (!IsPlainFileName(m_.copyName)) return ManifestError::kUnsafeName;
      std::copy(md5.begin(), md5.end(), m_.copyMd5.begin());
      m_.hasCopy = true;
      return ManifestError::kNone;
    }
    if (kind == "item") return Item(f);
    if (kind == "key") return Key(f);
    if (kind == "value") return Value(f);
    return ManifestError::kBadRecord;
  }

  // True once all four fixed records were read; ParseManifest requires it at "end".
  bool Complete() const { return m_stage == kFixedRecords; }

private:
  static constexpr int kFixedRecords = 4;

  ManifestError Item(const std::vector<std::string>& f) {
    if (f.size() != 7) return ManifestError::kBadRecord;
    SavedItem item;
    uint64_t hive = 0, view = 0;
    // The hive must be 1 or 2 and the view 0 to 2; the key path must be non-empty and relative.
    if ((f[1] != "key" && f[1] != "value") || (f[4] != "present" && f[4] != "missing") ||
        !ParseUnsigned(f[2], 2, hive) || hive < 1 || !ParseUnsigned(f[3], 2, view) ||
        !ParseText(f[5], item.keyPath) || !ParseText(f[6], item.valueName) || item.keyPath.empty() ||
        !IsRelativeKeyPath(item.keyPath))
      return ManifestError::kBadField;
    item.wholeKey = f[1] == "key";
    item.hive = static_cast<uint32_t>(hive);
    item.view = static_cast<uint32_t>(view);
    item.present = f[4] == "present";
    if (item.wholeKey && !item.valueName.empty()) return ManifestError::kBadField;
    m_.items.push_back(std::move(item));
    return ManifestError::kNone;
  }

  ManifestError Key(const std::vector<std::string>& f) {
    // key lines belong only to the last item read, and only when it is a present whole-key item.
    if (f.size() != 2 || m_.items.empty() || !m_.items.back().wholeKey || !m_.items.back().present)
      return ManifestError::kBadRecord;
    ExtString path;
    if (!ParseText(f[1], path) || !IsRelativeKeyPath(path)) return ManifestError::kBadField;
    m_.items.back().subkeys.push_back(std::move(path));
    return ManifestError::kNone;
  }

  ManifestError Value(const std::vector<std::string>& f) {
    // Values attach only to the last item read, and only when it is present.
    if (f.size() != 5 || m_.items.empty() || !m_.items.back().present) return ManifestError::kBadRecord;
    SavedItem& item = m_.items.back();
    SavedValue v;
    uint64_t type = 0;
    if (!ParseText(f[1], v.subkey) || !ParseText(f[2], v.name) || !ParseUnsigned(f[3], UINT32_MAX, type) ||
        !ParseHex(f[4], v.data))
      return ManifestError::kBadField;
    v.type = static_cast<uint32_t>(type);
    if (item.wholeKey) {
      // Every value lies in a key the item listed before it.
      bool listed = false;
      for (const ExtString& k : item.subkeys) listed = listed || k == v.subkey;
      if (!listed) return ManifestError::kBadRecord;
    } else if (!item.values.empty() || !v.subkey.empty() || v.name != item.valueName) {
      return ManifestError::kBadRecord;
    }
    item.values.push_back(std::move(v));
    return ManifestError::kNone;
  }

  Manifest& m_;
  int m_stage = 0;
  bool m_viewSeen = false;
};

}  // namespace

std::string EscapeText(const ExtString& text) {
  std::string out;
  AppendText(out, text);
  return out;
}

bool UnescapeText(const std::string& field, ExtString& text) { return ParseText(field, text); }

bool IsAbsoluteWindowsPath(const ExtString& path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    ExtChar drive = path[0];
    return (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  }
  // A UNC path needs two backslashes and then a non-backslash, so three backslashes are refused;
  // "C:x" has no backslash after the colon and fails the test above.
  return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

bool IsPlainFileName(const ExtString& name) {
  if (name.empty() || name.size() > 255) return false;
  // Refuses "." and "..", which name folders rather than a file.
  if (name == ExtString(1, ExtChar('.')) || name == ExtString(2, ExtChar('.'))) return false;
  for (ExtChar c : name) {
    auto unit = static_cast<uint32_t>(c);
    if (unit < 0x20) return false;
    for (char bad : std::string("\\/:*?\"<>|"))
      if (unit == static_cast<uint32_t>(bad)) return false;
  }
  return true;
}

std::string WriteManifest(const Manifest& m) {
  std::string out = std::string(kMagic) + " " + std::to_string(kManifestVersion) + "\n";
  out += "created " + std::to_string(m.created) + "\nnumber " + std::to_string(m.number) + "\nname ";
  AppendText(out, m.pluginName);
  out += "\ndll-path ";
  AppendText(out, m.dllPath);
  out += "\n";
  // Written only under the condition the Reader accepts for dll-view: non-zero and with a
  // dll-path.
  if (m.dllView && !m.dllPath.empty()) out += "dll-view " + std::to_string(m.dllView) + "\n";
  if (m.hasCopy) {
    out += "dll-copy ";
    AppendText(out, m.copyName);
    out += " " + std::to_string(m.copySize) + " ";
    AppendHex(out, m.copyMd5.data(), m.copyMd5.size());
    out += "\n";
  }
  for (const SavedItem& item : m.items) {
    out += item.wholeKey ? "item key " : "item value ";
    out += std::to_string(item.hive) + " " + std::to_string(item.view) +
           (item.present ? " present " : " missing ");
    AppendText(out, item.keyPath);
    out += " ";
    AppendText(out, item.valueName);
    out += "\n";
    for (const ExtString& k : item.subkeys) {
      out += "key ";
      AppendText(out, k);
      out += "\n";
    }
    for (const SavedValue& v : item.values) {
      out += "value ";
      AppendText(out, v.subkey);
      out += " ";
      AppendText(out, v.name);
      out += " " + std::to_string(v.type) + " ";
      AppendHex(out, v.data.data(), v.data.size());
      out += "\n";
    }
  }
  out += "end\n";
  return out;
}

ManifestError ParseManifest(const std::string& text, Manifest& manifest) {
  // Checked before any parsing, so an oversized text costs no work.
  if (text.size() > kMaxManifestLength) return ManifestError::kTooLong;
  Manifest parsed;
  Reader reader(parsed);
  bool header = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Text whose last line lacks its LF is truncated, even when that line is "end".
    if (end == std::string::npos) return ManifestError::kTruncated;  // the last line ends in LF
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // One CR before the LF is dropped, so CRLF text parses the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header) {
      if (line != std::string(kMagic) + " " + std::to_string(kManifestVersion)) return ManifestError::kBadHeader;
      header = true;
      continue;
    }
    if (line == "end") {
      // "end" must be the final line and must follow all four fixed records; anything after it is
      // kBadRecord.
      if (start != text.size() || !reader.Complete()) return ManifestError::kBadRecord;
      // manifest is assigned only here, so a failed parse leaves the caller's copy unchanged.
      manifest = std::move(parsed);
      return ManifestError::kNone;
    }
    ManifestError e = reader.Line(SplitFields(line));
    if (e != ManifestError::kNone) return e;
  }
  // Reached only when the text ran out without "end"; empty text reports kBadHeader.
  return header ? ManifestError::kTruncated : ManifestError::kBadHeader;
}

}  // namespace vplug
