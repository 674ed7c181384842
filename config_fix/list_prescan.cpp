// Bounds the element nesting of a list before TinyXML sees it: TinyXML parses an element by recursing into
// its content, without a depth limit, so a few thousand nested elements overflow the thread's stack.
//
// The scan walks the bytes the way TinyXML 2.6.2 does when the readers call it (legacy encoding: one byte is
// one character; the text ends at the first NUL) and keeps the open elements on a small explicit stack. It
// mirrors each of TinyXML's readers, because every way of counting by a simpler rule can count less than
// TinyXML builds: a "/>" or "</" inside a quoted attribute value, a comment or a CDATA section ends nothing;
// a character reference such as "&#x...x;" runs to the next ';' and hides any "<" or quote before it; an end
// tag whose name differs ends the parse. Where TinyXML gives up, so does the scan (a repeated attribute name,
// which TinyXML refuses, is let through: the scan then counts more, never less). The depth counted is that of
// every element TinyXML creates, also one whose start tag then fails (it is linked into the tree all the same).
#include "config_fix/list_prescan.h"

#include <cstring>
#include <vector>

namespace gamefix {
namespace {

constexpr size_t kFail = std::string_view::npos;

// TinyXML's character classes in the "C" locale; bytes from 127 up count as letters.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameStart(char c) { return static_cast<unsigned char>(c) >= 127 || IsAsciiAlpha(c) || c == '_'; }
bool IsNameChar(char c) {
  return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.' || c == ':';
}
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

class NestingScan {
 public:
  NestingScan(std::string_view bytes, int limit)
      : text_(bytes.substr(0, bytes.find('\0'))), limit_(limit) {}

  int Run() {
    // The document: nodes one after another until one fails or something other than '<' follows.
    size_t p = SkipSpace(0);
    while (At(p) == '<') {
      p = Node(p);
      if (p == kFail || deepest_ > limit_) break;
      p = SkipSpace(p);
    }
    return deepest_;
  }

 private:
  char At(size_t p) const { return p < text_.size() ? text_[p] : '\0'; }

  bool StartsWith(size_t p, std::string_view literal) const {
    return p <= text_.size() && text_.substr(p, literal.size()) == literal;
  }
  bool StartsWithNoCase(size_t p, std::string_view literal) const {
    if (p > text_.size() || text_.size() - p < literal.size()) return false;
    for (size_t i = 0; i < literal.size(); ++i) {
      if (AsciiLower(text_[p + i]) != AsciiLower(literal[i])) return false;
    }
    return true;
  }

  size_t SkipSpace(size_t p) const {
    while (IsSpace(At(p))) ++p;
    return p;
  }

  size_t Name(size_t p) const {
    if (!IsNameStart(At(p))) return kFail;
    while (At(p) != '\0' && IsNameChar(At(p))) ++p;
    return p;
  }

  // One character of text: a reference consumes up to its ';', whatever lies between (TinyXML finds the ';'
  // first and then checks only the digits right before it).
  size_t Char(size_t p) const {
    if (At(p) != '&') return p + 1;
    if (At(p + 1) == '#' && At(p + 2) != '\0') {
      const bool hex = At(p + 2) == 'x';
      if (hex && At(p + 3) == '\0') return kFail;
      const size_t semicolon = text_.find(';', p + (hex ? 3 : 2));
      if (semicolon == kFail) return kFail;
      for (size_t q = semicolon - 1; At(q) != (hex ? 'x' : '#'); --q) {
        if (!(hex ? IsHexDigit(At(q)) : IsDigit(At(q)))) return kFail;
      }
      return semicolon + 1;
    }
    for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (StartsWith(p, entity)) return p + entity.size();
    }
    return p + 1;
  }

  // Text up to and past `end`; fails when `end` is missing or nothing follows it.
  size_t Text(size_t p, std::string_view end) const {
    while (p != kFail && At(p) != '\0' && !StartsWith(p, end)) p = Char(p);
    if (p == kFail || At(p) == '\0') return kFail;
    p += end.size();
    return At(p) != '\0' ? p : kFail;
  }

  // name = "value" | 'value' | value
  size_t Attribute(size_t p) const {
    p = Name(SkipSpace(p));
    if (p == kFail || At(p) == '\0') return kFail;
    p = SkipSpace(p);
    if (At(p) != '=') return kFail;
    p = SkipSpace(p + 1);
    const char c = At(p);
    if (c == '\0') return kFail;
    if (c == '"' || c == '\'') return Text(p + 1, std::string_view(&c, 1));
    for (; At(p) != '\0' && !IsSpace(At(p)) && At(p) != '/' && At(p) != '>'; ++p) {
      if (At(p) == '"' || At(p) == '\'') return kFail;
    }
    return p;
  }

  // "<?xml" then attributes and words up to '>'.
  size_t Declaration(size_t p) const {
    p += 5;
    while (At(p) != '\0') {
      if (At(p) == '>') return p + 1;
      p = SkipSpace(p);
      if (At(p) == '\0') break;
      if (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "encoding") ||
          StartsWithNoCase(p, "standalone")) {
        p = Attribute(p);
        if (p == kFail) break;
      } else {
        while (At(p) != '\0' && At(p) != '>' && !IsSpace(At(p))) ++p;
      }
    }
    return kFail;
  }

  // A node that holds no element: returns past it (possibly at the end of the text) or kFail.
  size_t Leaf(size_t p) const {
    if (StartsWithNoCase(p, "<?xml")) return Declaration(p);
    if (StartsWith(p, "<!--")) {
      const size_t end = text_.find("-->", p + 4);
      return end == kFail ? text_.size() : end + 3;
    }
    if (StartsWith(p, "<![CDATA[")) {
      const size_t end = text_.find("]]>", p + 9);
      return end == kFail ? kFail : Text(end, "]]>");
    }
    const size_t end = text_.find('>', p + 1);  // "<!..." and anything else TinyXML does not know
    return end == kFail ? text_.size() : end + 1;
  }

  bool IsElementStart(size_t p) const {
    return !StartsWithNoCase(p, "<?xml") && !StartsWith(p, "<!") && IsNameStart(At(p + 1));
  }

  // A start tag at p (an element TinyXML creates at the depth of the open elements + 1). Returns past its
  // '>' with the element pushed, or past "/>" with nothing pushed; kFail when the tag fails or is too deep.
  size_t StartTag(size_t p) {
    const int depth = static_cast<int>(open_.size()) + 1;
    if (depth > deepest_) deepest_ = depth;
    if (depth > limit_) return kFail;
    const size_t name = p + 1;
    p = Name(name);
    if (At(p) == '\0') return kFail;
    for (;;) {
      p = SkipSpace(p);
      if (At(p) == '\0') return kFail;
      if (At(p) == '/') return At(p + 1) == '>' ? p + 2 : kFail;
      if (At(p) == '>') {
        open_.push_back(text_.substr(name, Name(name) - name));
        return p + 1;
      }
      p = Attribute(p);
      if (p == kFail || At(p) == '\0') return kFail;
    }
  }

  // An end tag for the innermost open element: "</" + its name (TinyXML compares only that prefix), spaces, '>'.
  size_t EndTag(size_t p) {
    const std::string_view name = open_.back();
    if (!StartsWith(p + 2, name)) return kFail;
    p = SkipSpace(p + 2 + name.size());
    if (At(p) != '>') return kFail;
    open_.pop_back();
    return p + 1;
  }

  // One node at document level, an element with all it holds: the content of the open elements is read in a
  // loop here, where TinyXML recurses.
  size_t Node(size_t p) {
    if (!IsElementStart(p)) return Leaf(p);
    p = StartTag(p);
    while (p != kFail && !open_.empty()) {
      p = SkipSpace(p);
      if (At(p) == '\0') return kFail;
      if (At(p) != '<') {
        p = Text(p, "<");  // text runs to the next '<' outside references
        if (p != kFail) --p;
      } else if (StartsWith(p, "</")) {
        p = EndTag(p);
      } else if (IsElementStart(p)) {
        p = StartTag(p);
      } else {
        p = Leaf(p);
      }
    }
    return p;
  }

  std::string_view text_;
  int limit_;
  int deepest_ = 0;
  std::vector<std::string_view> open_;
};

}  // namespace

int ListNestingDepth(std::string_view bytes, int limit) { return NestingScan(bytes, limit).Run(); }

ListStatus PreScanList(std::string_view bytes) {
  if (bytes.size() > kMaxListBytes) return ListStatus::kTooLarge;
  if (ListNestingDepth(bytes, kMaxListDepth) > kMaxListDepth) return ListStatus::kTooDeep;
  return ListStatus::kOk;
}

}  // namespace gamefix
