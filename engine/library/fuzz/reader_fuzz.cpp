// libFuzzer target: random bytes through the library reader, then every look-up on what it accepted.
// Input: one flag byte, then the file. With bit 0 set the length field and the CRC are fixed up first, so
// the fuzzer gets past the integrity check into the entry table. The file lives in an allocation of exactly
// its length, so AddressSanitizer sees any read past the end.
#include <cstdint>
#include <vector>

#include "engine/library/library.h"
#include "engine/library/library_lookup.h"
#include "engine/library/library_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (data[0] & 1) pluginlib::SealLibrary(&file);
  file.shrink_to_fit();
  pluginlib::Library lib;
  if (pluginlib::ReadLibrary(file.data(), file.size(), &lib) != pluginlib::ReadError::kNone) {
    if (!lib.entries.empty()) __builtin_trap();  // a refused file must leave nothing behind
    return 0;
  }
  // Every pattern of the library against a file name taken from the input's tail.
  pluginlib::String path;
  for (size_t i = size > 40 ? size - 40 : 1; i + 1 < size; i += 2)
    path.push_back(static_cast<pluginlib::Char>(data[i] | data[i + 1] << 8));
  pluginlib::Bytes16 key{};
  for (size_t i = 0; i < key.size() && i + 1 < size; ++i) key[i] = data[i + 1];
  pluginlib::PluginQuery q;
  q.clsid = &key;
  q.md5 = &key;
  q.path = &path;
  pluginlib::LookupResult found = pluginlib::Lookup(lib, q);
  if (found.entry && (found.entry->level < pluginlib::kMinLevel || found.entry->level > pluginlib::kMaxLevel))
    __builtin_trap();
  return 0;
}
