/*
 * Byte-level helpers for JSON files. DetectEncoding picks the encoding key from a leading mark.
 * DecodeUtf16Le and AppendUtf16Le convert between little-endian bytes and 16-bit code units.
 * AppendByteOrderMark writes the mark that DetectEncoding recognises.
 */
#include "support/json/file_encoding.h"

#include "support/json/tmjson.h"

namespace TmJson {

int32_t DetectEncoding(const unsigned char* bytes, size_t length, size_t* markLength) {
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    *markLength = 3;
    return kEncodingUtf8;
  }
  // Only these two marks are recognised; any other start, a big-endian FE FF included, is read as
  // ANSI with nothing skipped.
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    *markLength = 2;
    return kEncodingUtf16Le;
  }
  *markLength = 0;
  return kEncodingAnsi;
}

String DecodeUtf16Le(const unsigned char* bytes, size_t length) {
  String text;
  text.reserve(length / 2);
  // The low byte comes first: the bytes 41 00 give the code unit 0x0041.
  for (size_t i = 0; i + 1 < length; i += 2) text.push_back(static_cast<Char>(bytes[i] | (bytes[i + 1] << 8)));
  return text;
}

void AppendUtf16Le(const String& text, std::string& out) {
  out.reserve(out.size() + text.size() * 2);
  for (const Char c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
}

bool AppendByteOrderMark(int32_t encoding, std::string& out) {
  switch (encoding) {
    case kEncodingUtf8: out.append("\xEF\xBB\xBF"); return true;
    case kEncodingUtf16Le: out.append("\xFF\xFE"); return true;
    case kEncodingAnsi: return true;
    default: return false;
  }
}

}  // namespace TmJson
