/*
 * Serialises a Library field by field in the reader's layout. It writes zero placeholders for the
 * length and the CRC, then seals the finished image with SealLibrary, the same step the fuzzer and
 * tests run after editing bytes.
 */
#include "engine/library/library_writer.h"

#include "engine/library/crc32.h"

namespace pluginlib {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// The count comes first, then each unit as a little-endian 16-bit value, with no terminator.
void PutText(std::vector<uint8_t>& out, const String& s) {
  Put16(out, static_cast<uint16_t>(s.size()));
  for (Char c : s) Put16(out, static_cast<uint16_t>(c));
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WriteLibrary(const Library& library) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put32(out, kFormatVersion);
  Put32(out, 0);  // length, sealed below
  Put32(out, static_cast<uint32_t>(library.entries.size()));
  for (const Entry& e : library.entries) {
    Put32(out, static_cast<uint32_t>(e.number));
    out.push_back(static_cast<uint8_t>(e.level));
    out.push_back(static_cast<uint8_t>(e.keys.size()));
    Put16(out, 0);
    PutText(out, e.name);
    PutText(out, e.type);
    PutText(out, e.maker);
    PutText(out, e.description);
    for (const Key& k : e.keys) {
      out.push_back(static_cast<uint8_t>(k.kind));
      if (k.kind == KeyKind::kPattern)
        PutText(out, k.pattern);
      else
        out.insert(out.end(), k.bytes.begin(), k.bytes.end());
    }
  }
  Put32(out, 0);  // CRC, sealed below
  SealLibrary(&out);
  return out;
}

void SealLibrary(std::vector<uint8_t>* file) {
  // An image too short to hold a header and a trailer is left as it is.
  if (file->size() < kHeaderLength + kTrailerLength) return;
  // The length covers the whole image, trailer included. An empty library gives 16 header bytes
  // plus 4 trailer bytes, so 20, and its CRC covers the first 16.
  Set32(*file, 8, static_cast<uint32_t>(file->size()));
  size_t body = file->size() - kTrailerLength;
  Set32(*file, body, Crc32(file->data(), body));
}

}  // namespace pluginlib
