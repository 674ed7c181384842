// Document: the tree's owner and the parse entry point, part of the library's public boundary.
#include <exception>

#include "support/json/cursor.h"
#include "support/json/tmjson.h"

namespace TmJson {

Document::Document() : Handle(&root_) {}

bool Document::Parse(const Char* text) {
  // A new parse starts without an error, so that a good parse after a bad one reports none.
  error_ = Error();
  const StringView view = text == nullptr ? StringView() : StringView(text);
  try {
    // The old tree lives until the parse is over: the text may be one of its strings.
    ValueObject parsed(nullptr);
    Cursor cursor(view.data(), view.size());
    if (parsed.Parse(cursor)) {
      root_.SwapMembers(parsed);
      return true;
    }
    error_ = cursor.error();
  } catch (const std::exception&) {
    FailOutOfMemory();
    return false;
  }
  root_.Clear();
  return false;
}

void Document::FailOutOfMemory() {
  root_.Clear();
  error_ = Error();
  error_.code = kErrorOutOfMemory;
}

}  // namespace TmJson
