// A small library built in code for the reader and look-up tests.
#pragma once

#include "engine/library/library.h"

namespace pluginlib_test {

// Widens each byte into one Char unit, so it gives the intended characters only for ASCII text.
inline pluginlib::String U(const char* ascii) {
  pluginlib::String s;
  for (; *ascii; ++ascii) s.push_back(static_cast<pluginlib::Char>(*ascii));
  return s;
}

inline pluginlib::Bytes16 Filled(uint8_t b) {
  pluginlib::Bytes16 bytes;
  bytes.fill(b);
  return bytes;
}

inline pluginlib::Key ClsidKey(uint8_t b) { return {pluginlib::KeyKind::kClsid, Filled(b), {}}; }
inline pluginlib::Key Md5Key(uint8_t b) { return {pluginlib::KeyKind::kMd5, Filled(b), {}}; }
inline pluginlib::Key PatternKey(const char* p) { return {pluginlib::KeyKind::kPattern, {}, U(p)}; }

// Fills in a name, type, maker and description, so every entry passes the reader's string checks.
// The name includes the number, so names differ between entries.
inline pluginlib::Entry MakeEntry(int32_t number, uint32_t level, std::vector<pluginlib::Key> keys) {
  pluginlib::Entry e;
  e.number = number;
  e.level = level;
  e.name = U("Synthetic ") + U(std::to_string(number).c_str());
  e.type = U("BHO");
  e.maker = U("Example Maker");
  e.description = U("An invented plug-in.");
  e.keys = std::move(keys);
  return e;
}

}  // namespace pluginlib_test
