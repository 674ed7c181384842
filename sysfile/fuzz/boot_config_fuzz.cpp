// The boot configuration reader over any bytes (the first byte picks the one- or two-path form). What a read
// list promises the writer: its bytes read back as the same list, at most 65535 records, each path at most 259
// characters and lower case. A broken promise aborts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sysfile/boot_config.h"

namespace {

void CheckPath(const std::wstring& path) {
  if (path.size() > sysfile::kBootMaxPathChars) abort();
  for (wchar_t c : path) {
    if (c == 0 || (c >= L'A' && c <= L'Z') || static_cast<uint32_t>(c) > 0xFFFFu) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool pairs = data[0] & 1;
  ++data;
  --size;
  if (!pairs) {
    sysfile::BootPathSet read, again;
    const int32_t result = sysfile::DecodeBootPaths(data, size, read);
    if (result != (size < sysfile::kBootHeaderSize ? sysfile::kBootUnchanged : sysfile::kBootAdded)) abort();
    if (read.size() > sysfile::kBootMaxRecords) abort();
    for (const std::wstring& path : read) CheckPath(path);
    const auto bytes = sysfile::EncodeBootPaths(0x0A280105u, read);
    if (bytes.size() != sysfile::kBootHeaderSize + read.size() * sysfile::kBootPathRecordSize) abort();
    if (sysfile::DecodeBootPaths(bytes.data(), bytes.size(), again) != sysfile::kBootAdded || again != read) abort();
  } else {
    sysfile::BootPathPairs read, again;
    const int32_t result = sysfile::DecodeBootPathPairs(data, size, read);
    if (result != (size < sysfile::kBootHeaderSize ? sysfile::kBootUnchanged : sysfile::kBootAdded)) abort();
    if (read.size() > sysfile::kBootMaxRecords) abort();
    for (const auto& [second, first] : read) {
      CheckPath(second);
      CheckPath(first);
    }
    const auto bytes = sysfile::EncodeBootPathPairs(0x0A280105u, read);
    if (bytes.size() != sysfile::kBootHeaderSize + read.size() * sysfile::kBootPairRecordSize) abort();
    if (sysfile::DecodeBootPathPairs(bytes.data(), bytes.size(), again) != sysfile::kBootAdded || again != read) {
      abort();
    }
  }
  return 0;
}
