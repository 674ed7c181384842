// The parser: JSON text (objects, arrays, strings, 32-bit integers, true, false, null) into a value tree.
// Whitespace (space, tab, CR, LF) may stand before every token. A value's kind is chosen by its first character;
// a value that cannot be read there is error 9 at that character unless a deeper error was recorded first.
#include <limits>

#include "support/json/cursor.h"

namespace TmJson {
namespace {

int32_t ClampToInt32(size_t n) {
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(n < kMax ? n : kMax);
}

int HexDigit(Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(Char c) { return c >= '0' && c <= '9'; }

int32_t KindAt(const Cursor& cursor) {
  if (cursor.AtEnd()) return kKindNone;
  const Char c = cursor.Peek();
  if (c == '"') return kKindString;
  if (c == '-' || IsDigit(c)) return kKindLong;
  if (c == '[') return kKindArray;
  if (c == 't' || c == 'f') return kKindBool;
  if (c == 'n') return kKindNull;
  if (c == '{') return kKindObject;
  return kKindNone;
}

// Compares the next characters with an ASCII word, case-sensitively, and steps over it when they match.
bool ReadWord(Cursor& cursor, const char* word, size_t length) {
  if (cursor.Left() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (cursor.Peek(i) != static_cast<Char>(word[i])) return false;
  }
  cursor.Advance(length);
  return true;
}

// Decodes the escape whose character (after the backslash) the cursor stands on, and steps over it.
bool ReadEscape(Cursor& cursor, Char& decoded) {
  const size_t at = cursor.Index();
  if (cursor.AtEnd()) {
    cursor.Fail(kErrorInvalidEscape, at);
    return false;
  }
  switch (cursor.Peek()) {
    case '"': decoded = '"'; break;
    case '/': decoded = '/'; break;
    case '\\': decoded = '\\'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      // Exactly four hex digits make one code unit; surrogate pairs stay two units. Code 0 is refused.
      if (cursor.Left() < 5) {
        cursor.Fail(kErrorInvalidEscape, at);
        return false;
      }
      unsigned unit = 0;
      for (size_t i = 1; i <= 4; ++i) {
        const int digit = HexDigit(cursor.Peek(i));
        if (digit < 0) {
          cursor.Fail(kErrorInvalidEscape, at);
          return false;
        }
        unit = unit * 16 + static_cast<unsigned>(digit);
      }
      if (unit == 0) {
        cursor.Fail(kErrorInvalidEscape, at);
        return false;
      }
      decoded = static_cast<Char>(unit);
      cursor.Advance(4);
      break;
    }
    default:
      cursor.Fail(kErrorInvalidEscape, at);
      return false;
  }
  cursor.Advance();
  return true;
}

// Reads a quoted string (a string value or a member name). Raw control characters are taken as they are.
bool ReadString(Cursor& cursor, String& out) {
  if (!cursor.Open('"', kErrorQuoteExpected)) return false;
  for (;;) {
    if (cursor.AtEnd()) {
      cursor.Fail(kErrorUnterminatedString);
      return false;
    }
    const Char c = cursor.Peek();
    if (c == '"') {
      cursor.Advance();
      return true;
    }
    if (c != '\\') {
      out.push_back(c);
      cursor.Advance();
      continue;
    }
    cursor.Advance();
    Char decoded = 0;
    if (!ReadEscape(cursor, decoded)) return false;
    out.push_back(decoded);
  }
}

// Steps over a container's opening character; *closed tells whether the closing one follows at once (after
// any whitespace), making the container empty.
bool OpenContainer(Cursor& cursor, Char opening, Char closing, int32_t code, bool* closed) {
  cursor.SkipWhitespace();
  if (!cursor.Open(opening, code)) return false;
  cursor.SkipWhitespace();
  *closed = cursor.PeekIs(closing);
  if (*closed) cursor.Advance();
  return true;
}

// After a member or element: "," continues the container, the closing character ends it (*closed); anything
// else is error 7.
bool NextItem(Cursor& cursor, Char closing, bool* closed) {
  cursor.SkipWhitespace();
  if (cursor.PeekIs(closing)) {
    cursor.Advance();
    *closed = true;
    return true;
  }
  if (!cursor.PeekIs(',')) {
    cursor.Fail(kErrorSeparatorExpected);
    return false;
  }
  cursor.Advance();
  return true;
}

// Reads the next value as a child of parent; null on failure, with an error recorded.
std::unique_ptr<Value> ReadValue(Cursor& cursor, Value* parent) {
  cursor.SkipWhitespace();
  const size_t start = cursor.Index();
  const int32_t kind = KindAt(cursor);
  const bool container = kind == kKindObject || kind == kKindArray;
  std::unique_ptr<Value> value;
  if (!container || cursor.depth < kMaxDepth) value = CreateValue(kind, parent);
  if (value == nullptr || !value->Parse(cursor)) {
    cursor.Fail(kErrorNoValue, start);
    return nullptr;
  }
  return value;
}

}  // namespace

void Cursor::SkipWhitespace() {
  while (!AtEnd()) {
    const Char c = text_[index_];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
    ++index_;
  }
}

bool Cursor::Open(Char opening, int32_t code) {
  if (AtEnd() || text_[index_] != opening || Left() == 1) {
    Fail(code);
    return false;
  }
  ++index_;
  return true;
}

void Cursor::Fail(int32_t code, size_t at) {
  if (HasError()) return;
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < at && i < count_; ++i) {
    if (text_[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  error_.code = code;
  error_.line = ClampToInt32(line);
  error_.column = ClampToInt32(at - lineStart + 1);
}

bool ValueNull::Parse(Cursor& cursor) { return ReadWord(cursor, "null", 4); }

bool ValueBool::Parse(Cursor& cursor) {
  if (ReadWord(cursor, "true", 4)) {
    flag = 1;
    return true;
  }
  flag = 0;
  return ReadWord(cursor, "false", 5);
}

bool ValueString::Parse(Cursor& cursor) { return ReadString(cursor, text); }

bool ValueLong::Parse(Cursor& cursor) {
  bool negative = false;
  if (cursor.PeekIs('-')) {
    if (cursor.Left() == 1) {
      cursor.Fail(kErrorMinusAtEnd);
      return false;
    }
    negative = true;
    cursor.Advance();
  }
  // Unsigned arithmetic: long digit runs wrap modulo 2^32 instead of overflowing.
  uint32_t magnitude = 0;
  while (!cursor.AtEnd() && IsDigit(cursor.Peek())) {
    magnitude = magnitude * 10u + static_cast<uint32_t>(cursor.Peek() - '0');
    cursor.Advance();
  }
  const uint32_t bits = negative ? 0u - magnitude : magnitude;
  number = bits <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
               ? static_cast<int32_t>(bits)
               : static_cast<int32_t>(static_cast<int64_t>(bits) - (int64_t{1} << 32));
  return true;
}

bool ValueObject::Parse(Cursor& cursor) {
  bool closed = false;
  if (!OpenContainer(cursor, '{', '}', kErrorObjectExpected, &closed)) return false;
  DepthScope scope(cursor);
  while (!closed) {
    cursor.SkipWhitespace();
    String name;
    if (!ReadString(cursor, name)) return false;
    cursor.SkipWhitespace();
    if (!cursor.PeekIs(':')) {
      cursor.Fail(kErrorColonExpected);
      return false;
    }
    cursor.Advance();
    std::unique_ptr<Value> value = ReadValue(cursor, this);
    if (value == nullptr) return false;
    Insert(std::move(name), std::move(value));
    if (!NextItem(cursor, '}', &closed)) return false;
  }
  return true;
}

bool ValueArray::Parse(Cursor& cursor) {
  bool closed = false;
  if (!OpenContainer(cursor, '[', ']', kErrorArrayExpected, &closed)) return false;
  DepthScope scope(cursor);
  while (!closed) {
    std::unique_ptr<Value> value = ReadValue(cursor, this);
    if (value == nullptr) return false;
    Append(std::move(value));
    if (!NextItem(cursor, ']', &closed)) return false;
  }
  return true;
}

}  // namespace TmJson
