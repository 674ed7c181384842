// Helpers shared by the TmJson tests: the text a handle writes, and deeply nested documents.
#pragma once

#include <gtest/gtest.h>

#include "support/json/tmjson.h"

namespace TmJson {

inline String Compact(const Handle& handle) {
  String out;
  EXPECT_TRUE(handle.Write(out));
  return out;
}

inline String Pretty(const Handle& handle) {
  String out;
  EXPECT_TRUE(handle.Write(out, true, 0, 2));
  return out;
}

// Objects and arrays alternating, levels deep, the root object included: {"a":[{"a":[]}]} for 4.
inline String NestedText(int32_t levels) {
  const Char member[] = {'"', 'a', '"', ':', '[', 0};
  String open(1, '{');
  String close(1, '}');
  bool inObject = true;
  for (int32_t level = 2; level <= levels; ++level) {
    open += inObject ? String(member) : String(1, '{');
    close.insert(0, 1, inObject ? ']' : '}');
    inObject = !inObject;
  }
  return open + close;
}

}  // namespace TmJson
