/*
 * Converts registry-form CLSID text of 38 units into the 16 bytes of a GUID in memory, accepting
 * hex digits in either case.
 */
#include "engine/scan/clsid_text.h"

namespace vplug {
namespace {

int HexValue(pluginlib::Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseClsidText(const pluginlib::Char* units, size_t count, pluginlib::Bytes16* out) {
  // Text offsets of the 16 bytes, in the order they appear; the first three fields are stored reversed.
  static const unsigned char kTextOffset[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
  static const unsigned char kByteIndex[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // The count is tested first, so that index 37 and the table offsets stay inside the text.
  if (count != 38 || units[0] != '{' || units[37] != '}' || units[9] != '-' || units[14] != '-' ||
      units[19] != '-' || units[24] != '-')
    return false;
  pluginlib::Bytes16 bytes{};
  for (size_t i = 0; i < 16; ++i) {
    int high = HexValue(units[kTextOffset[i]]);
    int low = HexValue(units[kTextOffset[i] + 1]);
    if (high < 0 || low < 0) return false;
    // For {0a0b0c0d-..., the pair at offset 1 goes to byte 3 and the pair at offset 7 goes to byte
    // 0.
    bytes[kByteIndex[i]] = static_cast<uint8_t>(high << 4 | low);
  }
  *out = bytes;
  return true;
}

}  // namespace vplug
