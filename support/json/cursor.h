// The parse cursor: a position in a counted UTF-16 text and the first error found. Every read is checked
// against the count, so no input makes the parser read past the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/json/tmjson.h"

namespace TmJson {

class Cursor {
 public:
  Cursor(const Char* text, size_t count) : text_(text), count_(count) {}

  bool AtEnd() const { return index_ >= count_; }
  size_t Left() const { return count_ - index_; }
  size_t Index() const { return index_; }
  // The character offset places ahead; offset must be below Left().
  Char Peek(size_t offset = 0) const { return text_[index_ + offset]; }
  bool PeekIs(Char c) const { return !AtEnd() && text_[index_] == c; }
  void Advance(size_t count = 1) { index_ += count; }
  // Space, tab, CR and LF, nothing else.
  void SkipWhitespace();
  // Steps over the opening character of a string, object or array. The opening character alone at the end of
  // the text counts as missing, since nothing can follow it.
  bool Open(Char opening, int32_t code);

  // Records an error at the index unless one is recorded already: only the first error counts.
  void Fail(int32_t code, size_t at);
  void Fail(int32_t code) { Fail(code, index_); }
  bool HasError() const { return error_.column != -1; }
  const Error& error() const { return error_; }

  // Containers open around the current position, the root object included.
  int32_t depth = 0;

 private:
  const Char* text_;
  size_t count_;
  size_t index_ = 0;
  Error error_;
};

// Counts an open container for as long as it is being parsed.
class DepthScope {
 public:
  explicit DepthScope(Cursor& cursor) : cursor_(cursor) { ++cursor_.depth; }
  ~DepthScope() { --cursor_.depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  Cursor& cursor_;
};

}  // namespace TmJson
