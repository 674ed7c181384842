// The Winsock 2 protocol catalog item as Windows keeps it in the registry (value PackedCatalogItem of each
// entry under ...\Winsock2\Parameters\<catalog>\Catalog_Entries[64]\<12 digits>).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lsp {

// Layout (888 bytes; newer systems append more, which is not read):
//   0..259    library path, ANSI, NUL-terminated unless it fills all 260 bytes
//   260..887  WSAPROTOCOL_INFOW (628 bytes), of which are used:
//               +20  (value byte 280) provider id, a GUID (16 bytes, little-endian fields)
//               +116 (value byte 376) protocol name, 256 UTF-16LE characters, NUL-terminated unless full
constexpr size_t kPackedItemLength = 888;
constexpr size_t kLibraryPathLength = 260;
constexpr size_t kProviderIdOffset = 280;
constexpr size_t kProviderIdLength = 16;
constexpr size_t kProtocolNameOffset = 376;
constexpr size_t kProtocolNameCount = 256;

struct PackedCatalogItem {
  std::string libraryPath;      // ANSI bytes up to the first NUL, at most 260
  uint8_t providerId[kProviderIdLength];
  std::u16string protocolName;  // up to the first NUL, at most 256 characters
};

// False (item untouched) when data is shorter than the layout.
bool ParsePackedCatalogItem(const uint8_t* data, size_t length, PackedCatalogItem& item);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case, as the registry and StringFromCLSID write a GUID.
std::u16string FormatProviderId(const uint8_t (&id)[kProviderIdLength]);

// Whether text contains needle (ASCII), ignoring the case of ASCII letters.
bool ContainsIgnoringCase(const std::u16string& text, const char* needle);

}  // namespace lsp
