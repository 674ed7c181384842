// What a provider's removal takes away, kept in the backup folder so that a wrongly matched provider can be put
// back: its catalog item (what installing it again needs) and a copy of its DLL. New files each time:
//   LSP_<entries key>_<entry key>_PackedCatalogItem-<time>-<process>-<counter>.bin
//   LSP_<entries key>_<entry key>_<DLL name>-<time>-<process>-<counter><DLL extension>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair/lsp/lsp_provider_remover_win.h"

namespace lsp {

// Both write through to the disk before they return true.
bool BackUpCatalogItem(CatalogKind kind, const std::wstring& entryKeyName, const std::vector<uint8_t>& item);
bool BackUpProviderDll(CatalogKind kind, const std::wstring& entryKeyName, const std::wstring& dllPath);

}  // namespace lsp
