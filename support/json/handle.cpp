// Handle operations: the library's public boundary for reading and building trees. Allocation failures are
// caught here and reported as failed operations.
#include <cstring>
#include <exception>
#include <limits>

#include "support/json/tmjson.h"
#include "support/json/utf8.h"

namespace TmJson {

// When the kind already matches, the value is kept with its contents. Otherwise a new value of
// that kind replaces it under the same parent, which drops the old value, and the handle is
// re-pointed at the new one.
Value* Handle::ConvertTo(int32_t kind) {
  if (value_->Kind() == kind) return value_;
  // The root cannot be replaced, and a container deeper than the limit could not be written or destroyed safely.
  if (value_->Parent() == nullptr || value_->Level() > kMaxDepth) return nullptr;
  value_ = ReplaceValue(value_, CreateValue(kind, value_->Parent()));
  return value_;
}

// Writes in place when the kind matches. Otherwise it fills the replacement first and swaps it in
// only afterwards, so a throw inside fill leaves the tree unchanged.
template <typename V, typename Fill>
bool Handle::Store(Fill fill) {
  if (value_ == nullptr) return false;
  if (value_->Kind() == V::kKind) {
    fill(static_cast<V&>(*value_));
    return true;
  }
  // A root of another kind cannot be replaced, so storing into it fails.
  if (value_->Parent() == nullptr) return false;
  auto fresh = std::make_unique<V>(value_->Parent());
  fill(*fresh);
  value_ = ReplaceValue(value_, std::move(fresh));
  return true;
}

// Allocation failures here yield an empty handle, on which every later call returns false, 0 or an
// empty handle.
Handle Handle::Member(const Char* name) {
  if (value_ == nullptr || name == nullptr) return Handle();
  try {
    if (value_->Kind() == kKindObject) return Handle(static_cast<ValueObject*>(value_)->FindOrAddNull(name));
    // Converting destroys the old value, and the name may be one of its strings.
    const String copy(name);
    // A null, a scalar or an array in this place is replaced by a new object.
    Value* object = ConvertTo(kKindObject);
    if (object == nullptr) return Handle();
    return Handle(static_cast<ValueObject*>(object)->FindOrAddNull(copy));
  } catch (const std::exception&) {
    return Handle();
  }
}

// A non-array, null included, is turned into an array even if the later resize throws.
Handle Handle::Element(int32_t index) {
  // An array holds at most INT32_MAX elements, so the last index cannot be reached.
  if (value_ == nullptr || index < 0 || index == std::numeric_limits<int32_t>::max()) return Handle();
  try {
    Value* converted = ConvertTo(kKindArray);
    if (converted == nullptr) return Handle();
    auto* array = static_cast<ValueArray*>(converted);
    // Growing to index + 1 makes the index valid; for example, index 3 on an empty array gives
    // four elements. index + 1 cannot overflow because INT32_MAX was refused above.
    if (index >= array->Count()) array->Resize(index + 1);
    return Handle(array->At(index));
  } catch (const std::exception&) {
    return Handle();
  }
}

const String* Handle::AsString() const {
  if (value_ == nullptr || value_->Kind() != kKindString) return nullptr;
  return &static_cast<const ValueString*>(value_)->text;
}

// A missing value, a value of another kind and a stored 0 all read as 0 here; Kind tells them
// apart.
int32_t Handle::AsLong() const {
  if (value_ == nullptr || value_->Kind() != kKindLong) return 0;
  return static_cast<const ValueLong*>(value_)->number;
}

bool Handle::AsBool() const {
  if (value_ == nullptr || value_->Kind() != kKindBool) return false;
  return static_cast<const ValueBool*>(value_)->flag != 0;
}

int32_t Handle::Kind() const { return value_ == nullptr ? kKindNone : value_->Kind(); }

// An empty handle counts as null here, while Kind reports kKindNone for it.
bool Handle::IsNull() const { return value_ == nullptr || value_->Kind() == kKindNull; }

int32_t Handle::Count() const {
  if (value_ == nullptr) return 0;
  if (value_->Kind() == kKindObject) return static_cast<const ValueObject*>(value_)->Count();
  if (value_->Kind() == kKindArray) return static_cast<const ValueArray*>(value_)->Count();
  return 0;
}

bool Handle::HasMember(const Char* name) const {
  if (value_ == nullptr || name == nullptr || value_->Kind() != kKindObject) return false;
  return static_cast<const ValueObject*>(value_)->Find(name) != nullptr;
}

bool Handle::RemoveMember(const Char* name) {
  if (value_ == nullptr || name == nullptr || value_->Kind() != kKindObject) return false;
  return static_cast<ValueObject*>(value_)->Remove(name);
}

bool Handle::RemoveElement(int32_t index) {
  if (value_ == nullptr || value_->Kind() != kKindArray) return false;
  return static_cast<ValueArray*>(value_)->RemoveAt(index);
}

// Resizes only an existing array; unlike Element, it never converts another kind.
bool Handle::Resize(int32_t count) {
  if (value_ == nullptr || value_->Kind() != kKindArray || count < 0) return false;
  try {
    static_cast<ValueArray*>(value_)->Resize(count);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool Handle::SetNull() {
  try {
    return Store<ValueNull>([](ValueNull&) {});
  } catch (const std::exception&) {
    return false;
  }
}

bool Handle::SetBool(bool flag) {
  try {
    return Store<ValueBool>([flag](ValueBool& v) { v.flag = flag ? 1 : 0; });
  } catch (const std::exception&) {
    return false;
  }
}

bool Handle::SetLong(int32_t number) {
  try {
    return Store<ValueLong>([number](ValueLong& v) { v.number = number; });
  } catch (const std::exception&) {
    return false;
  }
}

// The text is copied before anything changes, because it may point into the very string being
// overwritten. The copy is then swapped in, not copied again.
bool Handle::SetString(const Char* text) {
  if (value_ == nullptr || text == nullptr) return false;
  try {
    String copy(text);
    return Store<ValueString>([&copy](ValueString& v) { v.text.swap(copy); });
  } catch (const std::exception&) {
    return false;
  }
}

// The conversion runs before the tree is touched, so a throw during it leaves the value as it was.
bool Handle::SetString(const char* utf8) {
  if (value_ == nullptr || utf8 == nullptr) return false;
  try {
    String converted = Utf8ToUtf16(utf8, std::strlen(utf8));
    return Store<ValueString>([&converted](ValueString& v) { v.text.swap(converted); });
  } catch (const std::exception&) {
    return false;
  }
}

Handle Handle::FirstMember() const {
  if (value_ == nullptr || value_->Kind() != kKindObject) return Handle();
  return Handle(static_cast<const ValueObject*>(value_)->First());
}

// Only an object member has a name, so a root or an array element ends the walk; the parent cast
// relies on this.
Handle Handle::NextMember() const {
  if (value_ == nullptr || value_->Name() == nullptr) return Handle();
  return Handle(static_cast<const ValueObject*>(value_->Parent())->Next(value_));
}

const String* Handle::MemberName() const { return value_ == nullptr ? nullptr : value_->Name(); }

// If an allocation fails, the output is cut back to its length before the call, so the failed
// write leaves no partial text.
bool Handle::Write(String& out, bool pretty, int32_t indent, int32_t step) const {
  if (value_ == nullptr) return false;
  const size_t before = out.size();
  try {
    return value_->Write(out, pretty, indent, step);
  } catch (const std::exception&) {
    out.resize(before);
    return false;
  }
}

}  // namespace TmJson
