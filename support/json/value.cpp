// Tree operations of the value classes: creation, look-up, insertion, replacement in place and removal.
// Everything that allocates may throw std::bad_alloc; the public boundary (handle.cpp, document.cpp) catches it.
#include "support/json/value.h"

#include <limits>
#include <new>

namespace TmJson {

// The base versions only report failure.
bool Value::Parse(Cursor&) { return false; }

bool Value::Write(String&, bool, int32_t, int32_t) const { return false; }

// Counts this value plus each ancestor on the parent_ chain. A value without a parent is level 1,
// and a member of the root is level 2.
int32_t Value::Level() const {
  int32_t level = 1;
  for (const Value* up = parent_; up != nullptr; up = up->parent_) ++level;
  return level;
}

// An unknown kind gives nullptr rather than throwing. The new value only records parent and is not
// yet placed in the parent's container.
std::unique_ptr<Value> CreateValue(int32_t kind, Value* parent) {
  switch (kind) {
    case kKindNull: return std::make_unique<ValueNull>(parent);
    case kKindObject: return std::make_unique<ValueObject>(parent);
    case kKindBool: return std::make_unique<ValueBool>(parent);
    case kKindString: return std::make_unique<ValueString>(parent);
    case kKindLong: return std::make_unique<ValueLong>(parent);
    case kKindArray: return std::make_unique<ValueArray>(parent);
    default: return nullptr;
  }
}

// old must have a parent. Any parent that is not an object is treated as an array. The parent's
// container destroys old when fresh takes its slot, so handles to old go stale.
Value* ReplaceValue(Value* old, std::unique_ptr<Value> fresh) {
  Value* parent = old->Parent();
  if (parent->Kind() == kKindObject) return static_cast<ValueObject*>(parent)->Replace(old, std::move(fresh));
  return static_cast<ValueArray*>(parent)->Replace(old, std::move(fresh));
}

// --- ValueObject ---

int32_t ValueObject::Count() const {
  // Clamps the count to INT32_MAX so int32 callers never see a wrapped, negative size.
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(members_.size() < kMax ? members_.size() : kMax);
}

Value* ValueObject::Find(StringView name) const {
  auto it = members_.find(name);
  return it == members_.end() ? nullptr : it->second.get();
}

// name_ points at the key stored in members_, not at the argument, so it lives exactly as long as
// the member does.
Value* ValueObject::FindOrAddNull(StringView name) {
  auto it = members_.find(name);
  if (it != members_.end()) return it->second.get();
  auto value = std::make_unique<ValueNull>(this);
  it = members_.emplace(String(name), std::move(value)).first;
  it->second->name_ = &it->first;
  return it->second.get();
}

// An existing member of the same name is destroyed and replaced; otherwise a new slot is added.
// Either way, the value takes this object as its parent.
void ValueObject::Insert(String name, std::unique_ptr<Value> value) {
  value->parent_ = this;
  auto it = members_.find(name);
  if (it == members_.end()) it = members_.emplace(std::move(name), nullptr).first;
  value->name_ = &it->first;
  it->second = std::move(value);
}

// Erasing destroys the member and its whole subtree; handles into it go stale.
bool ValueObject::Remove(StringView name) {
  auto it = members_.find(name);
  if (it == members_.end()) return false;
  members_.erase(it);
  return true;
}

// Finds the slot through old's own name, so old must be a member of this object. Overwriting
// it->second destroys old, and fresh takes over the same key.
Value* ValueObject::Replace(Value* old, std::unique_ptr<Value> fresh) {
  auto it = members_.find(*old->name_);
  fresh->parent_ = this;
  fresh->name_ = &it->first;
  it->second = std::move(fresh);
  return it->second.get();
}

// Swapping moves the values between the two objects, so every child's parent_ is reset to its new
// owner.
void ValueObject::SwapMembers(ValueObject& other) {
  members_.swap(other.members_);
  for (auto& member : members_) member.second->parent_ = this;
  for (auto& member : other.members_) member.second->parent_ = &other;
}

Value* ValueObject::First() const { return members_.empty() ? nullptr : members_.begin()->second.get(); }

// upper_bound on the member's own name yields the next name in order, or null after the last
// member.
Value* ValueObject::Next(const Value* member) const {
  auto it = members_.upper_bound(*member->name_);
  return it == members_.end() ? nullptr : it->second.get();
}

// --- ValueArray ---

void ValueArray::Append(std::unique_ptr<Value> value) {
  // Keeps every index within int32, so index_ and Count never overflow.
  if (elements_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
  value->parent_ = this;
  value->index_ = static_cast<int32_t>(elements_.size());
  elements_.push_back(std::move(value));
}

bool ValueArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count()) return false;
  elements_.erase(elements_.begin() + index);
  // Later elements moved down: their recorded places must follow, or a replacement would land elsewhere.
  for (size_t i = static_cast<size_t>(index); i < elements_.size(); ++i) elements_[i]->index_ = static_cast<int32_t>(i);
  return true;
}

// A negative count acts as 0, and shrinking destroys the tail. When growing, a throw during an
// Append cuts the array back to its old size before rethrowing, so a failed grow changes nothing.
void ValueArray::Resize(int32_t count) {
  const size_t target = count < 0 ? 0 : static_cast<size_t>(count);
  if (target <= elements_.size()) {
    elements_.resize(target);
    return;
  }
  const size_t before = elements_.size();
  elements_.reserve(target);
  try {
    while (elements_.size() < target) Append(std::make_unique<ValueNull>(this));
  } catch (...) {
    elements_.resize(before);
    throw;
  }
}

// Depends on old->index_ being current, which RemoveAt maintains after every erase.
Value* ValueArray::Replace(Value* old, std::unique_ptr<Value> fresh) {
  const int32_t index = old->index_;
  fresh->parent_ = this;
  fresh->index_ = index;
  elements_[static_cast<size_t>(index)] = std::move(fresh);
  return elements_[static_cast<size_t>(index)].get();
}

}  // namespace TmJson
