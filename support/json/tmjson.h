// TmJson: a small JSON document model over UTF-16 text. A Document holds a tree whose root is always an object;
// Handles name values in it, read them without kind checks and convert or create values on demand when written.
// Numbers are 32-bit integers only (no fraction, no exponent). Nothing throws out of this library: running out
// of memory is reported as a failure.
#pragma once

#include <cstdint>

#include "support/json/value.h"

namespace TmJson {

// Error codes of Document::Parse and LoadFile.
constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorObjectExpected = 1;     // "{" expected
constexpr int32_t kErrorQuoteExpected = 3;      // '"' expected at the start of a string or member name
constexpr int32_t kErrorUnterminatedString = 4; // the text ended inside a string
constexpr int32_t kErrorMinusAtEnd = 5;         // "-" is the last character of the text
constexpr int32_t kErrorColonExpected = 6;      // ":" expected after a member name
constexpr int32_t kErrorSeparatorExpected = 7;  // "," or the closing bracket or brace expected
constexpr int32_t kErrorInvalidEscape = 8;      // bad escape sequence in a string
constexpr int32_t kErrorNoValue = 9;            // no value could be read here, or it nests too deep
constexpr int32_t kErrorArrayExpected = 10;     // "[" expected
constexpr int32_t kErrorOutOfMemory = 11;       // memory ran out; line and column stay -1

// Encoding keys of Document::SaveFile.
constexpr int32_t kEncodingUtf16Le = 0;   // mark FF FE
constexpr int32_t kEncodingAnsi = 3;      // the thread's ANSI code page, no mark
constexpr int32_t kEncodingUtf8 = 65001;  // mark EF BB BF

// Outcome of the last parse. Line and column count from 1; -1 while no error is recorded.
class Error {
 public:
  Error() = default;
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
  virtual ~Error() = default;

  int32_t code = kErrorNone;
  int32_t line = -1;
  int32_t column = -1;
};

// Names one value of a tree, or nothing (the null handle). Handles are copied freely and own nothing. Every
// operation is safe on the null handle. An operation that replaces the named value (Member or Element on a
// value of another kind, Set* with another kind) makes this handle name the new value; other copies that named
// the old value are stale from then on, as are handles to values that were removed or whose container was.
class Handle {
 public:
  Handle() = default;

  // The member name of an object, created as null if missing. A value of another kind is first replaced in its
  // container by an empty object; without a container (the root), or where the object would nest deeper than
  // kMaxDepth, the result is the null handle and nothing changes.
  Handle Member(const Char* name);
  // The element index of an array, converting to an array like Member. A negative index gives the null handle;
  // an index at or past the count first grows the array with null elements.
  Handle Element(int32_t index);

  const String* AsString() const;  // null unless the value is a string
  int32_t AsLong() const;          // 0 unless the value is a long
  bool AsBool() const;             // false unless the value is a bool
  int32_t Kind() const;            // kKindNone for the null handle
  bool IsNull() const;             // no value, or a null value
  int32_t Count() const;           // members of an object, elements of an array, else 0
  bool HasMember(const Char* name) const;

  bool RemoveMember(const Char* name);
  bool RemoveElement(int32_t index);
  // Arrays only: destroys the elements past count or appends null elements up to it.
  bool Resize(int32_t count);

  // Each stores a value of its kind in place of the named one (reusing it when the kind already matches).
  // False, with nothing changed, on the null handle and on a value without a container.
  bool SetNull();
  bool SetBool(bool flag);
  bool SetLong(int32_t number);
  bool SetString(const Char* text);
  bool SetString(const char* utf8);  // UTF-8, converted to UTF-16

  // Member iteration in ascending name order: FirstMember of an object, NextMember of one of its members.
  Handle FirstMember() const;
  Handle NextMember() const;
  const String* MemberName() const;  // null unless the value is an object member

  // Appends the value's JSON text. Pretty text indents each level by step spaces beyond indent and ends lines
  // with CR LF. False for the null handle and when memory runs out.
  bool Write(String& out, bool pretty = false, int32_t indent = 0, int32_t step = 2) const;

 private:
  friend class Document;
  explicit Handle(Value* value) : value_(value) {}
  // Makes the named value a container of the kind, replacing it in its container if needed; null if impossible.
  Value* ConvertTo(int32_t kind);
  // Stores a payload through fill, in the named value when it has the kind, else in a replacement.
  template <typename V, typename Fill>
  bool Store(Fill fill);

  Value* value_ = nullptr;
};

class Document : public Handle {
 public:
  Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() = default;

  // Parses text (NUL-terminated) as one JSON object into the root; text after its closing brace is ignored.
  // Any failure leaves an empty root and the error in LastError().
  bool Parse(const Char* text);
  const Error& LastError() const { return error_; }

#ifdef _WIN32
  // Reads the file, converts it to UTF-16 by its byte-order mark (UTF-8, UTF-16LE, else the thread's ANSI code
  // page) and parses it. False if the file cannot be read.
  bool LoadFile(const wchar_t* path);
  // Writes the root in the encoding (a kEncoding* key) with that encoding's mark, creating missing folders.
  bool SaveFile(const wchar_t* path, int32_t encoding, bool pretty, int32_t step);
#endif

 private:
  void FailOutOfMemory();

  ValueObject root_{nullptr};
  Error error_;
};

}  // namespace TmJson
