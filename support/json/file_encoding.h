// The byte side of LoadFile and SaveFile that needs no code page: recognising a file's byte-order mark,
// UTF-16LE text, and the mark written for each encoding key. File layout: an optional mark, then the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/json/value.h"

namespace TmJson {

// The encoding of a file's bytes by its mark (EF BB BF: UTF-8, FF FE: UTF-16LE, none: ANSI) and the length of
// the mark, which the text follows.
int32_t DetectEncoding(const unsigned char* bytes, size_t length, size_t* markLength);

// UTF-16LE bytes as text. An odd last byte is no whole code unit and is dropped.
String DecodeUtf16Le(const unsigned char* bytes, size_t length);

// Appends the text as UTF-16LE bytes.
void AppendUtf16Le(const String& text, std::string& out);

// Appends the byte-order mark of the encoding key (none for ANSI); false for an unknown key.
bool AppendByteOrderMark(int32_t encoding, std::string& out);

}  // namespace TmJson
