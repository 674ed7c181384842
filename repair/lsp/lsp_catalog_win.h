// The Winsock 2 protocol catalog read from its registry layout, listing every provider that is not a plain
// Windows base provider, and the removal of such providers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "repair/lsp/lsp_provider_remover_win.h"

namespace lsp {

// What became of a removed provider's DLL.
enum class DllOutcome {
  kKept,              // the provider was not removed (yet)
  kNoFile,            // no drive path, or no file there: nothing to delete
  kNotBackedUp,       // no copy could be made, so the DLL stays
  kStillNamed,        // another catalog entry still names it: it stays, and so does its copy
  kDeleted,
  kDeletedAtRestart,  // in use now; deleted at the next restart
  kNotDeleted,        // the delete failed and none was scheduled
};

struct LspCatalogEntry {
  BOOL present = FALSE;       // read, and not removed since
  std::wstring dllPath;       // resolved as the loader finds it (ResolveProviderPath)
  std::wstring providerIdText;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  std::wstring protocolName;
  GUID providerId = {};
  BOOL knownBoth = FALSE;     // a base DLL of the system folder and a base provider id
  std::wstring subKeyName;    // the entry's key under the entries key
  std::vector<uint8_t> packedItem;  // the registry value as read, kept so the provider can be installed again
  DllOutcome dll = DllOutcome::kKept;
};

class CLspCatalog {
public:
  // remover null: Winsock itself.
  explicit CLspCatalog(CatalogKind kind = CatalogKind::kOwn, ILspProviderRemover* remover = nullptr);

  // Fills the list; FALSE (empty list) when the current catalog or its entries key cannot be read.
  BOOL Load();
  // Removes the first present entry with this id (case ignored). scheduleAtRestart: a DLL that cannot be
  // deleted at once (in use) is deleted at the next restart.
  BOOL RemoveByProviderId(const wchar_t* providerIdText, BOOL scheduleAtRestart = FALSE);
  BOOL RemoveFirstPresent();
  bool HasPresentEntry() const;

  const std::vector<LspCatalogEntry>& Entries() const { return m_entries; }

private:
  BOOL RemoveEntry(LspCatalogEntry& entry, BOOL scheduleAtRestart);
  DllOutcome DisposeOfDll(const LspCatalogEntry& entry, BOOL scheduleAtRestart);

  CatalogKind m_kind;
  ILspProviderRemover& m_remover;
  std::vector<LspCatalogEntry> m_entries;
};

}  // namespace lsp
