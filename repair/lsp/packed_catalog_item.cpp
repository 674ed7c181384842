/*
 * Reads the fields used from the raw bytes of a protocol catalog item: the ANSI library path at
 * the start, and the provider id and UTF-16 protocol name at fixed offsets. It also formats an id
 * as braced hex text and offers a case-insensitive substring search that folds only the ASCII
 * letters A to Z.
 */
#include "repair/lsp/packed_catalog_item.h"

#include <cstring>

namespace lsp {
namespace {

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

bool ParsePackedCatalogItem(const uint8_t* data, size_t length, PackedCatalogItem& item) {
  if (!data || length < kPackedItemLength) return false;
  const char* path = reinterpret_cast<const char*>(data);
  // The path ends at the first NUL within its field, or fills the whole field when there is none.
  const void* pathEnd = std::memchr(path, 0, kLibraryPathLength);
  size_t pathLength = pathEnd ? static_cast<size_t>(static_cast<const char*>(pathEnd) - path) : kLibraryPathLength;

  std::u16string name;
  for (size_t i = 0; i < kProtocolNameCount; ++i) {
    const uint8_t* p = data + kProtocolNameOffset + 2 * i;
    // Each character is read as little-endian from two bytes, so alignment does not matter.
    char16_t c = static_cast<char16_t>(p[0] | p[1] << 8);
    if (c == 0) break;
    name.push_back(c);
  }

  item.libraryPath.assign(path, pathLength);
  std::memcpy(item.providerId, data + kProviderIdOffset, kProviderIdLength);
  item.protocolName = std::move(name);
  return true;
}

std::u16string FormatProviderId(const uint8_t (&id)[kProviderIdLength]) {
  static const char kHex[] = "0123456789ABCDEF";
  // Data1, Data2 and Data3 are little-endian numbers; Data4 is eight bytes in order.
  static const int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  std::u16string text = u"{";
  for (int i : kOrder) {
    if (i < 0) {
      text.push_back(u'-');
      continue;
    }
    text.push_back(static_cast<char16_t>(kHex[id[i] >> 4]));
    text.push_back(static_cast<char16_t>(kHex[id[i] & 15]));
  }
  text.push_back(u'}');
  return text;
}

bool ContainsIgnoringCase(const std::u16string& text, const char* needle) {
  size_t n = std::strlen(needle);
  // An empty needle matches any text, an empty one included.
  if (n == 0) return true;
  for (size_t start = 0; start + n <= text.size(); ++start) {
    size_t i = 0;
    while (i < n && AsciiLower(text[start + i]) == AsciiLower(static_cast<char16_t>(needle[i]))) ++i;
    if (i == n) return true;
  }
  return false;
}

}  // namespace lsp
