/*
 * Decides whether any Winsock catalog entry still names a given DLL. It scans the protocol catalog
 * through its PackedCatalogItem values and the name-space catalog through its LibraryPath strings,
 * each in both its 32-bit and 64-bit entries keys. Inside, the answer has three values: a key that
 * does not exist means no, any other read failure means unknown, and IsProviderDllNamed counts
 * unknown as named.
 */
#include "repair/lsp/lsp_dll_users.h"

#include <windows.h>

#include <vector>

#include "repair/lsp/lsp_dll_path.h"
#include "repair/lsp/lsp_provider_remover_win.h"
#include "repair/lsp/packed_catalog_item.h"
#include "support/win/handle_win.h"
#include "support/win/registry_value_win.h"

namespace lsp {
namespace {

constexpr DWORD kMaxValueLength = 64 * 1024;

enum class Named { kNo, kYes, kUnknown };

struct CatalogLayout {
  const wchar_t* currentValue;  // names the catalog key under Parameters
  bool packedItems;             // protocol catalog: PackedCatalogItem; name-space catalog: LibraryPath
};

bool ReadValue(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data) {
  return RezIru::QueryRegistryValue(key, name, kMaxValueLength, &type, &data) == ERROR_SUCCESS;
}

// A registry string as text: up to its first NUL, odd trailing bytes ignored.
bool ReadText(HKEY key, const wchar_t* name, std::wstring* text) {
  static const RezIru::RegistryStringRules kRules = {kMaxValueLength, false, false, true};
  return RezIru::ReadRegistryString(key, name, kRules, text, nullptr) == ERROR_SUCCESS;
}

// The library an entry names, resolved; empty when the entry cannot be read.
std::wstring EntryLibrary(HKEY entries, const wchar_t* entryName, bool packedItems, bool catalog64) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(entries, entryName, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return std::wstring();
  DWORD type = 0;
  std::vector<BYTE> data;
  if (packedItems) {
    PackedCatalogItem item;
    if (!ReadValue(key.get(), L"PackedCatalogItem", type, data) || type != REG_BINARY ||
        !ParsePackedCatalogItem(data.data(), data.size(), item))
      return std::wstring();
    return ResolveProviderPath(item.libraryPath, catalog64);
  }
  std::wstring library;
  if (!ReadText(key.get(), L"LibraryPath", &library)) return std::wstring();
  return ResolveProviderPath(library, catalog64);
}

Named NamedByEntries(const std::wstring& entriesPath, bool packedItems, bool catalog64, const std::wstring& dll) {
  RezIru::RegKey entries;
  LONG err = RegOpenKeyExW(HKEY_LOCAL_MACHINE, entriesPath.c_str(), 0, KEY_READ, entries.put());
  // Any other open failure, such as access denied, makes the answer unknown.
  if (err == ERROR_FILE_NOT_FOUND) return Named::kNo;  // this catalog has no entries of that bitness
  if (err != ERROR_SUCCESS) return Named::kUnknown;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD count = 256;
    err = RegEnumKeyExW(entries.get(), index, name, &count, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) return Named::kNo;
    if (err != ERROR_SUCCESS) return Named::kUnknown;
    std::wstring library = EntryLibrary(entries.get(), name, packedItems, catalog64);
    // An entry that cannot be read stops the scan as unknown rather than being skipped.
    if (library.empty()) return Named::kUnknown;
    if (SameProviderFile(library, dll)) return Named::kYes;
  }
}

Named NamedByCatalog(HKEY parameters, const CatalogLayout& layout, const std::wstring& dll) {
  // This query only checks whether the value exists; every other outcome is left to ReadText.
  LONG err = RegQueryValueExW(parameters, layout.currentValue, nullptr, nullptr, nullptr, nullptr);
  if (err == ERROR_FILE_NOT_FOUND) return Named::kNo;  // no such catalog on this system
  std::wstring catalog;
  if (!ReadText(parameters, layout.currentValue, &catalog) || catalog.empty()) return Named::kUnknown;
  std::wstring base = std::wstring(kWinsockParametersKey) + L"\\" + catalog + L"\\";
  // Both entries keys are tried on any system; a key that is missing gives kNo and the scan moves
  // on.
  for (bool catalog64 : {false, true}) {
    Named named = NamedByEntries(base + (catalog64 ? L"Catalog_Entries64" : L"Catalog_Entries"), layout.packedItems,
                                 catalog64, dll);
    if (named != Named::kNo) return named;
  }
  return Named::kNo;
}

}  // namespace

bool IsProviderDllNamed(const std::wstring& dllPath) {
  RezIru::RegKey parameters;
  LONG err = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinsockParametersKey, 0, KEY_QUERY_VALUE, parameters.put());
  // With no Parameters key there are no catalogs, so nothing names the DLL.
  if (err == ERROR_FILE_NOT_FOUND) return false;
  // Failing to open the key for any other reason keeps the DLL.
  if (err != ERROR_SUCCESS) return true;
  static const CatalogLayout kCatalogs[] = {{L"Current_Protocol_Catalog", true}, {L"Current_NameSpace_Catalog", false}};
  for (const CatalogLayout& layout : kCatalogs)
    if (NamedByCatalog(parameters.get(), layout, dllPath) != Named::kNo) return true;
  return false;
}

}  // namespace lsp
