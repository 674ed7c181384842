// Test helpers: a Winsock catalog seeded in the registry under names of the tests' own, and a provider remover
// that removes seeded entries as Windows would. Wine has no catalog of its own and its WSCDeinstallProvider
// changes nothing, so removals go through this fake.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "repair/lsp/lsp_provider_remover_win.h"
#include "repair/lsp/packed_catalog_item.h"
#include "repair/tests/registry_guard_win.h"

namespace test {

const std::wstring kWinsockParameters = L"System\\CurrentControlSet\\Services\\Winsock2\\Parameters";
const std::wstring kTestCatalog = L"Tessaro_Test_Catalog";
const std::wstring kTestNameSpaceCatalog = L"Tessaro_Test_NameSpace";

inline std::wstring EntriesPath(lsp::CatalogKind kind) {
  return kWinsockParameters + L"\\" + kTestCatalog + L"\\" + lsp::EntriesKeyName(kind);
}

// The protocol catalog's entries key that this build does not repair as its own ("Catalog_Entries" for the
// x86-64 build, "Catalog_Entries64" for the i686 build).
inline std::wstring OtherEntriesPath() {
  std::wstring own = lsp::EntriesKeyName(lsp::CatalogKind::kOwn);
  return kWinsockParameters + L"\\" + kTestCatalog + L"\\" +
         (own == L"Catalog_Entries64" ? L"Catalog_Entries" : L"Catalog_Entries64");
}

inline std::wstring NameSpaceEntriesPath(bool entries64) {
  return kWinsockParameters + L"\\" + kTestNameSpaceCatalog + (entries64 ? L"\\Catalog_Entries64" : L"\\Catalog_Entries");
}

// A PackedCatalogItem value: ANSI library path, provider id at byte 280, protocol name at byte 376.
inline std::vector<uint8_t> Item(const std::string& path, const wchar_t* id, const std::wstring& name,
                                 size_t length = 888) {
  std::vector<uint8_t> item(length, 0);
  std::memcpy(item.data(), path.data(), std::min(path.size(), size_t{260}));
  GUID guid = {};
  CLSIDFromString(const_cast<LPOLESTR>(id), &guid);
  if (length >= 296) std::memcpy(item.data() + 280, &guid, sizeof guid);
  for (size_t i = 0; i < name.size() && 377 + 2 * i < length; ++i) {
    item[376 + 2 * i] = static_cast<uint8_t>(name[i]);
    item[377 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
  }
  return item;
}

inline void SeedItem(const std::wstring& entriesPath, const std::wstring& entry, const std::vector<uint8_t>& item,
                     DWORD type = REG_BINARY) {
  SetRaw(HKEY_LOCAL_MACHINE, entriesPath + L"\\" + entry, L"PackedCatalogItem", type, item.data(),
         static_cast<DWORD>(item.size()));
}

// Points the system at the test catalogs (both empty) and puts everything back when it goes.
class TestCatalogs {
public:
  TestCatalogs() {
    m_guard.Track(HKEY_LOCAL_MACHINE, kWinsockParameters);
    m_guard.Track(HKEY_LOCAL_MACHINE, kWinsockParameters + L"\\" + kTestCatalog);
    m_guard.Track(HKEY_LOCAL_MACHINE, kWinsockParameters + L"\\" + kTestNameSpaceCatalog);
    Clear();
    SetString(HKEY_LOCAL_MACHINE, kWinsockParameters, L"Current_Protocol_Catalog", kTestCatalog);
    SetString(HKEY_LOCAL_MACHINE, kWinsockParameters, L"Current_NameSpace_Catalog", kTestNameSpaceCatalog);
  }
  void Clear() {
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, (kWinsockParameters + L"\\" + kTestCatalog).c_str());
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, (kWinsockParameters + L"\\" + kTestNameSpaceCatalog).c_str());
  }

private:
  RegistryGuard m_guard;
};

// Removes a provider as Windows does: every entry of the catalog that carries its id goes.
class FakeRemover : public lsp::ILspProviderRemover {
public:
  std::vector<std::pair<lsp::CatalogKind, std::wstring>> calls;
  std::set<std::wstring> refused;

  bool Remove(lsp::CatalogKind kind, const GUID& providerId) override {
    uint8_t bytes[16];
    std::memcpy(bytes, &providerId, 16);
    std::u16string text16 = lsp::FormatProviderId(bytes);
    std::wstring text(text16.begin(), text16.end());
    calls.emplace_back(kind, text);
    if (refused.count(text)) return false;
    HKEY entries;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, EntriesPath(kind).c_str(), 0, KEY_ALL_ACCESS, &entries) != ERROR_SUCCESS)
      return false;
    std::vector<std::wstring> doomed;
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD count = 256;
      if (RegEnumKeyExW(entries, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      BYTE data[4096];
      DWORD size = sizeof data;
      if (SHGetValueW(entries, name, L"PackedCatalogItem", nullptr, data, &size) == ERROR_SUCCESS && size >= 296 &&
          std::memcmp(data + 280, &providerId, 16) == 0)
        doomed.emplace_back(name, count);
    }
    for (const std::wstring& name : doomed) SHDeleteKeyW(entries, name.c_str());
    RegCloseKey(entries);
    return true;
  }
};

}  // namespace test
