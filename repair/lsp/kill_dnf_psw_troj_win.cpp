#include "repair/lsp/kill_dnf_psw_troj_win.h"

#include <string>
#include <vector>

#include "repair/lsp/lsp_catalog_win.h"
#include "repair/lsp/packed_catalog_item.h"

namespace lsp {

namespace {

// A removed provider's DLL that should have gone and is still there, for want of a copy or a delete.
bool DllLeftBehind(const LspCatalogEntry& entry) {
  return !entry.present && (entry.dll == DllOutcome::kNotBackedUp || entry.dll == DllOutcome::kNotDeleted);
}

bool IsTrojanProvider(const LspCatalogEntry& entry) {
  std::u16string name(entry.protocolName.begin(), entry.protocolName.end());
  return ContainsIgnoringCase(name, "abclsp");
}

}  // namespace

CKillDnfPswTroj::CKillDnfPswTroj(ToolsLogSink appendToolsLog, ILspProviderRemover* remover)
    : m_appendToolsLog(appendToolsLog), m_remover(remover) {}

BOOL CKillDnfPswTroj::Check() {
  BOOL found = FALSE;
  for (CatalogKind kind : RepairedCatalogs()) {
    CLspCatalog catalog(kind, m_remover);
    catalog.Load();
    for (const LspCatalogEntry& entry : catalog.Entries()) {
      if (!IsTrojanProvider(entry)) continue;
      if (m_appendToolsLog) {
        std::wstring line = entry.dllPath + L"\r\n";
        m_appendToolsLog(line.data(), line.size());
      }
      found = TRUE;
    }
  }
  return found;
}

BOOL CKillDnfPswTroj::Fix() {
  bool found = false, dllLeftBehind = false;
  for (CatalogKind kind : RepairedCatalogs()) {
    CLspCatalog catalog(kind, m_remover);
    catalog.Load();
    std::vector<std::wstring> trojanIds;
    for (const LspCatalogEntry& entry : catalog.Entries())
      if (IsTrojanProvider(entry)) trojanIds.push_back(entry.providerIdText);
    // A catalog without such a provider is left alone: its other providers are not suspect.
    if (trojanIds.empty()) continue;
    found = true;
    for (const std::wstring& id : trojanIds) catalog.RemoveByProviderId(id.c_str(), TRUE);
    // Then the first listed provider still present: the first other non-base provider, or a named one that
    // Windows refused to remove.
    if (catalog.HasPresentEntry()) catalog.RemoveFirstPresent();
    for (const LspCatalogEntry& entry : catalog.Entries()) dllLeftBehind = dllLeftBehind || DllLeftBehind(entry);
  }
  if (!found || dllLeftBehind) return FALSE;

  // Windows removes every protocol entry of a provider at once, so the outcome is read from the catalog itself.
  for (CatalogKind kind : RepairedCatalogs()) {
    CLspCatalog catalog(kind, m_remover);
    catalog.Load();
    for (const LspCatalogEntry& entry : catalog.Entries())
      if (IsTrojanProvider(entry)) return FALSE;
  }
  return TRUE;
}

}  // namespace lsp
