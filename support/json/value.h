// The typed values of a TmJson tree. Containers own their values; every value knows its parent and its place
// there (the member name or the element index), so that a handle can replace it in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TmJson {

// Text is UTF-16 code units on every platform: wchar_t where it is 16 bits wide (Windows), char16_t elsewhere,
// so that the native tests see what Windows sees.
#ifdef _WIN32
using Char = wchar_t;
#else
using Char = char16_t;
#endif
static_assert(sizeof(Char) == 2, "TmJson works on UTF-16 code units");
using String = std::basic_string<Char>;
using StringView = std::basic_string_view<Char>;

// Kind codes. 0 names no value at all; 6 is unused.
constexpr int32_t kKindNone = 0;
constexpr int32_t kKindNull = 1;
constexpr int32_t kKindObject = 2;
constexpr int32_t kKindBool = 3;
constexpr int32_t kKindString = 4;
constexpr int32_t kKindLong = 5;
constexpr int32_t kKindArray = 7;

// Objects and arrays nest at most this deep, the root object counting as 1. Parsing, writing and destroying
// recurse once per level, a few hundred bytes of stack each (under 1 KiB unoptimised), so the deepest tree needs
// well under a quarter of a 1 MiB thread stack. Real documents nest a handful of levels.
constexpr int32_t kMaxDepth = 256;

class Cursor;

class Value {
 public:
  virtual ~Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  // Reads this value from the cursor, which stands at its first character.
  virtual bool Parse(Cursor& cursor);
  // Appends this value's JSON text; indent is the current one, step what each level adds.
  virtual bool Write(String& out, bool pretty, int32_t indent, int32_t step) const;

  int32_t Kind() const { return kind_; }
  bool IsContainer() const { return kind_ == kKindObject || kind_ == kKindArray; }
  Value* Parent() const { return parent_; }
  // The member name when the parent is an object, else null.
  const String* Name() const { return name_; }
  // The element index when the parent is an array, else -1.
  int32_t Index() const { return index_; }
  // 1 for a value without a parent, one more for each container above it.
  int32_t Level() const;

 protected:
  Value(int32_t kind, Value* parent) : kind_(kind), parent_(parent) {}

 private:
  friend class ValueObject;
  friend class ValueArray;
  int32_t kind_;
  Value* parent_;
  const String* name_ = nullptr;
  int32_t index_ = -1;
};

class ValueNull final : public Value {
 public:
  static constexpr int32_t kKind = kKindNull;
  explicit ValueNull(Value* parent) : Value(kKind, parent) {}
  bool Parse(Cursor& cursor) override;
  bool Write(String& out, bool pretty, int32_t indent, int32_t step) const override;
};

class ValueBool final : public Value {
 public:
  static constexpr int32_t kKind = kKindBool;
  explicit ValueBool(Value* parent) : Value(kKind, parent) {}
  bool Parse(Cursor& cursor) override;
  bool Write(String& out, bool pretty, int32_t indent, int32_t step) const override;
  int32_t flag = 0;  // 1 for true, 0 for false
};

class ValueString final : public Value {
 public:
  static constexpr int32_t kKind = kKindString;
  explicit ValueString(Value* parent) : Value(kKind, parent) {}
  bool Parse(Cursor& cursor) override;
  bool Write(String& out, bool pretty, int32_t indent, int32_t step) const override;
  String text;
};

class ValueLong final : public Value {
 public:
  static constexpr int32_t kKind = kKindLong;
  explicit ValueLong(Value* parent) : Value(kKind, parent) {}
  bool Parse(Cursor& cursor) override;
  bool Write(String& out, bool pretty, int32_t indent, int32_t step) const override;
  int32_t number = 0;
};

class ValueObject final : public Value {
 public:
  // Names order by plain UTF-16 code unit comparison; look-ups take views and allocate nothing.
  using MemberMap = std::map<String, std::unique_ptr<Value>, std::less<>>;

  static constexpr int32_t kKind = kKindObject;
  explicit ValueObject(Value* parent) : Value(kKind, parent) {}
  bool Parse(Cursor& cursor) override;
  bool Write(String& out, bool pretty, int32_t indent, int32_t step) const override;

  int32_t Count() const;
  Value* Find(StringView name) const;
  Value* FindOrAddNull(StringView name);
  // Adds the member, or replaces the value of the member that has the name already.
  void Insert(String name, std::unique_ptr<Value> value);
  bool Remove(StringView name);
  void Clear() { members_.clear(); }
  // Exchanges all members with other's; each member follows its map entry to its new parent.
  void SwapMembers(ValueObject& other);
  // Puts fresh in old's entry; old is destroyed.
  Value* Replace(Value* old, std::unique_ptr<Value> fresh);
  Value* First() const;
  Value* Next(const Value* member) const;
  const MemberMap& Members() const { return members_; }

 private:
  MemberMap members_;
};

class ValueArray final : public Value {
 public:
  static constexpr int32_t kKind = kKindArray;
  explicit ValueArray(Value* parent) : Value(kKind, parent) {}
  bool Parse(Cursor& cursor) override;
  bool Write(String& out, bool pretty, int32_t indent, int32_t step) const override;

  int32_t Count() const { return static_cast<int32_t>(elements_.size()); }
  Value* At(int32_t index) const { return elements_[static_cast<size_t>(index)].get(); }
  void Append(std::unique_ptr<Value> value);
  bool RemoveAt(int32_t index);
  // Destroys the elements past count or appends null elements up to it; unchanged if memory runs out.
  void Resize(int32_t count);
  // Puts fresh at old's index; old is destroyed.
  Value* Replace(Value* old, std::unique_ptr<Value> fresh);
  const std::vector<std::unique_ptr<Value>>& Elements() const { return elements_; }

 private:
  std::vector<std::unique_ptr<Value>> elements_;
};

// The value factory: a new value of the kind with its parent set, or null for kKindNone and unknown codes.
std::unique_ptr<Value> CreateValue(int32_t kind, Value* parent);

// Replaces old inside its parent by fresh, keeping its place, and destroys old. Old must have a parent.
Value* ReplaceValue(Value* old, std::unique_ptr<Value> fresh);

}  // namespace TmJson
