// Removal of a Winsock provider from a protocol catalog, behind an interface so that tests can see what would be
// removed (Wine's WSCDeinstallProvider reports success and changes nothing).
#pragma once

#include <windows.h>

#include <vector>

namespace lsp {

enum class CatalogKind {
  kOwn,    // the catalog of this build's bitness
  kWow32,  // the 32-bit catalog, seen from the x86-64 build
};

// Where Windows keeps the Winsock catalogs (under HKEY_LOCAL_MACHINE).
constexpr wchar_t kWinsockParametersKey[] = L"System\\CurrentControlSet\\Services\\Winsock2\\Parameters";

// The catalogs this build repairs: its own, and on x86-64 also the 32-bit one, where LSPs of the XP era live.
std::vector<CatalogKind> RepairedCatalogs();
// The entries key of a catalog: "Catalog_Entries64" for the x86-64 build's own, else "Catalog_Entries".
const wchar_t* EntriesKeyName(CatalogKind kind);
// Whether the catalog is the 64-bit one (Catalog_Entries64).
bool Is64BitCatalog(CatalogKind kind);

class ILspProviderRemover {
public:
  virtual ~ILspProviderRemover() = default;
  // True when the provider was removed from the catalog.
  virtual bool Remove(CatalogKind catalog, const GUID& providerId) = 0;
};

// WSCDeinstallProvider; for the 32-bit catalog WSCDeinstallProvider32 (Vista x64 and later, looked up at run time).
ILspProviderRemover& WinsockProviderRemover();

}  // namespace lsp
