// The writer. Compact text has no whitespace at all. Pretty text puts each object member on its own line,
// indented by step spaces per level, and writes a multi-line array (more than one element, or any object or
// array in it) with one element per line, elements separated by ", " and CR LF.
#include <iterator>
#include <limits>

#include "support/json/value.h"

namespace TmJson {
namespace {

void AppendAscii(String& out, const char* text) {
  for (; *text != '\0'; ++text) out.push_back(static_cast<Char>(*text));
}

void AppendSpaces(String& out, int32_t count) {
  if (count > 0) out.append(static_cast<size_t>(count), static_cast<Char>(' '));
}

// The indent of the next level; negative indents count as none.
int32_t Deeper(int32_t indent, int32_t step) {
  const int64_t sum = static_cast<int64_t>(indent < 0 ? 0 : indent) + (step < 0 ? 0 : step);
  return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(sum);
}

void AppendEscaped(String& out, const String& text) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const Char c : text) {
    switch (c) {
      case '\b': AppendAscii(out, "\\b"); break;
      case '\t': AppendAscii(out, "\\t"); break;
      case '\n': AppendAscii(out, "\\n"); break;
      case '\f': AppendAscii(out, "\\f"); break;
      case '\r': AppendAscii(out, "\\r"); break;
      case '"': AppendAscii(out, "\\\""); break;
      case '/': AppendAscii(out, "\\/"); break;
      case '\\': AppendAscii(out, "\\\\"); break;
      default:
        if ((c >= 1 && c <= 31) || (c >= 127 && c <= 255)) {
          AppendAscii(out, "\\u00");
          out.push_back(static_cast<Char>(kHex[(c >> 4) & 0xF]));
          out.push_back(static_cast<Char>(kHex[c & 0xF]));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void AppendDecimal(String& out, int32_t number) {
  // Through unsigned arithmetic, so that the most negative number needs no special case.
  uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  Char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<Char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) out.push_back('-');
  while (count > 0) out.push_back(digits[--count]);
}

bool IsMultiLine(const ValueArray& array) {
  if (array.Count() > 1) return true;
  for (const auto& element : array.Elements()) {
    if (element->IsContainer()) return true;
  }
  return false;
}

}  // namespace

bool ValueNull::Write(String& out, bool, int32_t, int32_t) const {
  AppendAscii(out, "null");
  return true;
}

bool ValueBool::Write(String& out, bool, int32_t, int32_t) const {
  AppendAscii(out, flag == 1 ? "true" : "false");
  return true;
}

bool ValueString::Write(String& out, bool, int32_t, int32_t) const {
  AppendEscaped(out, text);
  return true;
}

bool ValueLong::Write(String& out, bool, int32_t, int32_t) const {
  AppendDecimal(out, number);
  return true;
}

bool ValueObject::Write(String& out, bool pretty, int32_t indent, int32_t step) const {
  const int32_t inner = Deeper(indent, step);
  out.push_back('{');
  if (pretty) AppendAscii(out, "\r\n");
  for (auto it = Members().begin(); it != Members().end(); ++it) {
    if (pretty) {
      AppendSpaces(out, inner);
    } else if (it != Members().begin()) {
      out.push_back(',');
    }
    AppendEscaped(out, it->first);
    AppendAscii(out, pretty ? " : " : ":");
    it->second->Write(out, pretty, inner, step);
    if (pretty) {
      if (std::next(it) != Members().end()) out.push_back(',');
      AppendAscii(out, "\r\n");
    }
  }
  if (pretty) AppendSpaces(out, indent);
  out.push_back('}');
  return true;
}

bool ValueArray::Write(String& out, bool pretty, int32_t indent, int32_t step) const {
  const int32_t inner = Deeper(indent, step);
  const bool multiLine = pretty && IsMultiLine(*this);
  out.push_back('[');
  if (multiLine) AppendAscii(out, "\r\n");
  const int32_t count = Count();
  for (int32_t i = 0; i < count; ++i) {
    if (multiLine) {
      if (i > 0) AppendAscii(out, "\r\n");
      AppendSpaces(out, inner);
    }
    At(i)->Write(out, pretty, inner, step);
    if (i + 1 < count) AppendAscii(out, multiLine ? ", " : ",");
  }
  if (multiLine) {
    AppendAscii(out, "\r\n");
    AppendSpaces(out, indent);
  }
  out.push_back(']');
  return true;
}

}  // namespace TmJson
