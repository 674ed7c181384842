#include "support/json/utf8.h"

namespace TmJson {

String Utf8ToUtf16(const char* bytes, size_t length) {
  constexpr Char kReplacement = static_cast<Char>(0xFFFD);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  String out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    const unsigned lead = in[i];
    if (lead < 0x80) {
      out.push_back(static_cast<Char>(lead));
      ++i;
      continue;
    }
    // The number of continuation bytes and the range allowed for the first of them (which rules out overlong
    // forms, surrogates and code points past U+10FFFF); the others are always 80..BF.
    size_t need = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    uint32_t code = lead & (0x3Fu >> need);
    size_t next = i + 1;
    bool complete = true;
    for (size_t k = 0; k < need; ++k, ++next) {
      if (next >= length || in[next] < low || in[next] > high) {
        complete = false;
        break;
      }
      code = (code << 6) | (in[next] & 0x3Fu);
      low = 0x80;
      high = 0xBF;
    }
    i = next;
    if (!complete) {
      out.push_back(kReplacement);
    } else if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<Char>(0xD800 + (code >> 10)));
      out.push_back(static_cast<Char>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<Char>(code));
    }
  }
  return out;
}

}  // namespace TmJson
