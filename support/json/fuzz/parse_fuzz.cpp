// libFuzzer target: arbitrary bytes as UTF-16LE text (whether or not they begin with a mark) for the parser, and
// as UTF-8 for SetString. The parser first reads an exact-size copy without a terminating NUL, so that any read
// past the count is out of bounds; then Document::Parse must agree, and whatever parses must write, compact and
// pretty, to text that parses back to the same tree. A mismatch aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/json/cursor.h"
#include "support/json/file_encoding.h"
#include "support/json/tmjson.h"

namespace {

TmJson::String Write(const TmJson::Handle& handle, bool pretty) {
  TmJson::String out;
  if (!handle.Write(out, pretty, 0, 2)) std::abort();
  return out;
}

void CheckRoundTrip(const TmJson::Document& doc) {
  const TmJson::String compact = Write(doc, false);
  const TmJson::String pretty = Write(doc, true);
  for (const TmJson::String* text : {&compact, &pretty}) {
    TmJson::Document again;
    if (!again.Parse(text->c_str())) std::abort();
    if (Write(again, false) != compact || Write(again, true) != pretty) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t mark = 0;
  const int32_t encoding = TmJson::DetectEncoding(data, size, &mark);
  const size_t skip = encoding == TmJson::kEncodingUtf16Le ? mark : 0;
  const TmJson::String text = TmJson::DecodeUtf16Le(data + skip, size - skip);

  // The public parse stops at the first NUL; the strict one gets the same characters.
  const size_t count = TmJson::StringView(text.c_str()).size();
  const std::unique_ptr<TmJson::Char[]> exact(new TmJson::Char[count]);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), exact.get());
  TmJson::Cursor cursor(exact.get(), count);
  TmJson::ValueObject strict(nullptr);
  const bool strictParsed = strict.Parse(cursor);

  TmJson::Document doc;
  const bool parsed = doc.Parse(text.c_str());
  if (parsed != strictParsed || (!parsed && doc.LastError().code != cursor.error().code)) std::abort();
  if (parsed) {
    CheckRoundTrip(doc);
  } else if (doc.LastError().code == TmJson::kErrorNone || doc.LastError().line < 1 || doc.LastError().column < 1 ||
             doc.Count() != 0) {
    std::abort();
  }

  // The same bytes as a UTF-8 string value must survive writing and parsing too.
  TmJson::Document built;
  if (built.Member(u"s").SetString(std::string(reinterpret_cast<const char*>(data), size).c_str())) {
    CheckRoundTrip(built);
  }
  return 0;
}
