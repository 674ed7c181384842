/*
 * Parses the plain-text source list into a Library for publishing. ParseSourceList splits the text
 * into lines and feeds each one to a Parser. The Parser opens an entry at each "[plugin N]"
 * header, fills it from "field = value" lines, and checks it is complete when the next header or
 * the end of the text closes it. Across the whole list it remembers every plug-in number and every
 * key, so one given twice is refused. The first error stops the parse and goes to *error as "line
 * N: message".
 */
#include "engine/library/source_list.h"

#include <map>
#include <set>

#include "engine/library/file_pattern.h"
#include "support/json/utf8.h"

namespace pluginlib {
namespace {

// Strips spaces and tabs at both ends, plus a trailing '\r', so lines with CRLF endings parse like
// LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 * count hex digits into count bytes.
bool ParseHex(std::string_view text, uint8_t* out, size_t count) {
  // For example, "0aFF" with count 2 yields {0x0A, 0xFF}. A wrong length or any non-hex digit
  // fails.
  if (text.size() != 2 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// UTF-8 to UTF-16, refusing ill-formed input (the converter turns it into U+FFFD, which the source may also
// spell out itself: compare the counts).
bool ToUtf16(std::string_view utf8, String* out) {
  TmJson::String wide = TmJson::Utf8ToUtf16(utf8.data(), utf8.size());
  size_t spelled = 0;
  // The counts are compared: "a\xFF" spells no U+FFFD, but the output holds one, so it is refused.
  // A literal EF BF BD counts once on each side and passes.
  for (size_t at = utf8.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = utf8.find("\xEF\xBF\xBD", at + 3))
    ++spelled;
  size_t replaced = 0;
  for (auto c : wide) replaced += (c == 0xFFFD);
  if (replaced != spelled) return false;
  for (auto c : wide)
    if (c == 0) return false;
  out->assign(wide.begin(), wide.end());
  return true;
}

class Parser {
public:
  Parser(Library* library, std::string* error) : m_library(library), m_error(error) {}

  bool Line(size_t number, std::string_view line) {
    m_line = number;
    line = Trim(line);
    if (line.empty() || line.front() == '#') return true;
    if (line.front() == '[') return Begin(line);
    if (!m_entry) return Fail("a field outside a [plugin N] block");
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Fail("expected 'field = value'");
    return Field(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }

  bool Finish() { return End(); }

private:
  bool Fail(const std::string& what) {
    *m_error = "line " + std::to_string(m_line) + ": " + what;
    return false;
  }

  bool Begin(std::string_view line) {
    // The previous block is closed first, so its missing fields are reported before the new header
    // is parsed.
    if (!End()) return false;
    const std::string_view head = "[plugin ";
    if (line.substr(0, head.size()) != head || line.back() != ']') return Fail("expected '[plugin N]'");
    std::string_view digits = Trim(line.substr(head.size(), line.size() - head.size() - 1));
    // At most ten digits keeps n well inside uint64_t while accumulating (9999999999 fits). The
    // check below then rejects 0 and anything above 2147483647.
    if (digits.empty() || digits.size() > 10) return Fail("plug-in number must be 1 to 2147483647");
    uint64_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return Fail("plug-in number must be 1 to 2147483647");
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n == 0 || n > 0x7FFFFFFF) return Fail("plug-in number must be 1 to 2147483647");
    if (!m_numbers.insert(static_cast<int32_t>(n)).second) return Fail("duplicate plug-in number " + std::string(digits));
    if (m_library->entries.size() >= kMaxEntryCount) return Fail("more than 65536 plug-ins");
    m_library->entries.emplace_back();
    // m_entry points into entries. It is taken again after each emplace_back, and End clears it
    // before the next append, so it always refers to the open block.
    m_entry = &m_library->entries.back();
    m_entry->number = static_cast<int32_t>(n);
    // Level 0 marks a level not yet given, which End reports. A given level is always 1 to 5.
    m_entry->level = 0;
    m_seen.clear();
    m_blockLine = m_line;
    return true;
  }

  bool End() {
    if (!m_entry) return true;
    // The checks run in this order, so a block missing both level and name reports only the level.
    const char* missing = m_entry->level == 0     ? "level"
                          : m_entry->name.empty()  ? "name"
                          : m_entry->keys.empty()  ? "clsid, md5 or pattern"
                                                   : nullptr;
    if (missing) {
      m_line = m_blockLine;  // the block's header names the incomplete plug-in
      return Fail("plug-in " + std::to_string(m_entry->number) + " has no " + missing);
    }
    m_entry = nullptr;
    return true;
  }

  bool Text(std::string_view name, std::string_view value, size_t maxCount, String* out) {
    if (!ToUtf16(value, out)) return Fail(std::string(name) + " is not valid UTF-8 or holds a NUL");
    // The limit counts UTF-16 units after conversion, so a character outside the BMP counts as
    // two.
    if (out->size() > maxCount)
      return Fail(std::string(name) + " longer than " + std::to_string(maxCount) + " UTF-16 units");
    return true;
  }

  bool AddKey(Key key, const std::string& spelled) {
    if (m_entry->keys.size() >= kMaxKeyCount) return Fail("more than 32 keys in one plug-in");
    // m_keys maps the spelled key, kind prefix included, to the plug-in that first gave it. A key
    // repeated within one block fails too.
    auto owner = m_keys.emplace(spelled, m_entry->number);
    if (!owner.second) return Fail(spelled + " already belongs to plug-in " + std::to_string(owner.first->second));
    m_entry->keys.push_back(std::move(key));
    return true;
  }

  bool Field(std::string_view name, std::string_view value) {
    bool repeatable = name == "clsid" || name == "md5" || name == "pattern";
    // Any other field may appear only once per block, because Begin clears m_seen.
    if (!repeatable && !m_seen.insert(std::string(name)).second) return Fail("field '" + std::string(name) + "' given twice");
    if (name == "level") {
      if (value.size() != 1 || value[0] < '1' || value[0] > '5') return Fail("level must be 1 to 5");
      m_entry->level = static_cast<uint32_t>(value[0] - '0');
      return true;
    }
    if (name == "name") {
      if (value.empty()) return Fail("empty name");
      return Text(name, value, kMaxNameCount, &m_entry->name);
    }
    if (name == "type") return Text(name, value, kMaxNameCount, &m_entry->type);
    if (name == "maker") return Text(name, value, kMaxNameCount, &m_entry->maker);
    if (name == "description") return Text(name, value, kMaxDescriptionCount, &m_entry->description);
    Key key;
    if (name == "clsid") {
      key.kind = KeyKind::kClsid;
      if (!ParseClsid(value, &key.bytes)) return Fail("malformed clsid (expected {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx})");
      // The spelling is lower-cased, so "{AB...}" and "{ab...}" are one key. For patterns, only
      // ASCII letters are folded here.
      return AddKey(std::move(key), "clsid " + Lower(value));
    }
    if (name == "md5") {
      key.kind = KeyKind::kMd5;
      if (!ParseHex(value, key.bytes.data(), key.bytes.size())) return Fail("malformed md5 (expected 32 hex digits)");
      return AddKey(std::move(key), "md5 " + Lower(value));
    }
    if (name == "pattern") {
      key.kind = KeyKind::kPattern;
      if (!Text(name, value, kMaxPatternCount, &key.pattern)) return false;
      PatternCheck check = CheckPattern(key.pattern.data(), key.pattern.size());
      if (check != PatternCheck::kOk) return Fail(std::string(PatternCheckText(check)) + ": " + std::string(value));
      return AddKey(std::move(key), "pattern " + Lower(value));
    }
    return Fail("unknown field '" + std::string(name) + "'");
  }

  static std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }

  Library* m_library;
  std::string* m_error;
  Entry* m_entry = nullptr;
  size_t m_line = 0, m_blockLine = 0;
  std::set<int32_t> m_numbers;
  std::set<std::string> m_seen;
  std::map<std::string, int32_t> m_keys;
};

}  // namespace

bool ParseClsid(std::string_view text, Bytes16* out) {
  // {00112233-4455-6677-8899-aabbccddeeff}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return false;
  uint8_t b[16];
  if (!ParseHex(text.substr(1, 8), b, 4) || !ParseHex(text.substr(10, 4), b + 4, 2) ||
      !ParseHex(text.substr(15, 4), b + 6, 2) || !ParseHex(text.substr(20, 4), b + 8, 2) ||
      !ParseHex(text.substr(25, 12), b + 10, 6))
    return false;
  // Data1, Data2 and Data3 are little-endian in memory; Data4 is a byte array.
  const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // With the example above, b holds 00 11 22 ... ff, and out becomes 33 22 11 00 55 44 77 66,
  // followed by 88 through ff unchanged.
  for (size_t i = 0; i < 16; ++i) (*out)[i] = b[order[i]];
  return true;
}

bool ParseSourceList(std::string_view text, Library* library, std::string* error) {
  // Cleared first, so entries from an earlier parse never mix with this one.
  library->entries.clear();
  Parser parser(library, error);
  size_t lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final line without '\n' is still read, and a trailing '\n' adds no empty line. Line
    // numbers start at 1.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!parser.Line(++lineNumber, line)) return false;
  }
  // Closes the last block, which no following header would close.
  return parser.Finish();
}

}  // namespace pluginlib
