/*
 * Implements the remover interface with Winsock's deinstall calls, and answers which catalogs the
 * build repairs, their entries keys and their bitness, all chosen by _WIN64 at compile time.
 * WinsockProviderRemover hands out a single function-static instance.
 */
#include <winsock2.h>
#include <ws2spi.h>

#include "repair/lsp/lsp_provider_remover_win.h"

namespace lsp {
namespace {

class CWinsockProviderRemover : public ILspProviderRemover {
public:
  bool Remove(CatalogKind catalog, const GUID& providerId) override {
    // The deinstall functions take a non-const GUID pointer, so a local copy is passed.
    GUID id = providerId;
    INT error = 0;
    // Both deinstall calls return 0 on success.
    if (catalog == CatalogKind::kOwn) return WSCDeinstallProvider(&id, &error) == 0;
#ifdef _WIN64
    using Deinstall32 = int(WSAAPI*)(LPGUID, LPINT);
    HMODULE ws2 = GetModuleHandleW(L"ws2_32.dll");
    auto deinstall32 =
        ws2 ? reinterpret_cast<Deinstall32>(reinterpret_cast<void*>(GetProcAddress(ws2, "WSCDeinstallProvider32")))
            : nullptr;
    return deinstall32 && deinstall32(&id, &error) == 0;
#else
    // A 32-bit build never gets kWow32 from RepairedCatalogs.
    return false;
#endif
  }
};

}  // namespace

std::vector<CatalogKind> RepairedCatalogs() {
#ifdef _WIN64
  return {CatalogKind::kOwn, CatalogKind::kWow32};
#else
  return {CatalogKind::kOwn};
#endif
}

const wchar_t* EntriesKeyName(CatalogKind kind) {
#ifdef _WIN64
  if (kind == CatalogKind::kOwn) return L"Catalog_Entries64";
#endif
  return L"Catalog_Entries";
}

bool Is64BitCatalog(CatalogKind kind) {
#ifdef _WIN64
  return kind == CatalogKind::kOwn;
#else
  (void)kind;
  return false;
#endif
}

ILspProviderRemover& WinsockProviderRemover() {
  static CWinsockProviderRemover remover;
  return remover;
}

}  // namespace lsp
