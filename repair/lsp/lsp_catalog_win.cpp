#include "repair/lsp/lsp_catalog.h"

#include <cstring>

#include "repair/lsp/lsp_backup.h"
#include "repair/lsp/packed_catalog_item.h"
#include "support/win/handle.h"

namespace {

constexpr wchar_t kParametersKey[] = L"System\\CurrentControlSet\\Services\\Winsock2\\Parameters";
// A catalog item larger than this is not a catalog item.
constexpr DWORD kMaxItemLength = 64 * 1024;

constexpr const wchar_t* kBaseProviderIds[] = {
    L"{E70F1AA0-AB8B-11CF-8CA3-00805F48A192}",
    L"{9D60A9E0-337A-11D0-BD88-0000C082E69A}",
    L"{8D5F1830-C273-11CF-95C8-00805F48A192}",
};
constexpr const wchar_t* kBaseDlls[] = {L"mswsock.dll", L"rsvpsp.dll", L"msafd.dll", L"ws2_64.dll"};

bool ReadCurrentCatalogName(std::wstring& name) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kParametersKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
    return false;
  wchar_t buffer[261] = {};
  DWORD type = 0, size = 520;
  if (RegQueryValueExW(key.get(), L"Current_Protocol_Catalog", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  buffer[size / sizeof(wchar_t) < 260 ? size / sizeof(wchar_t) : 260] = 0;
  name = buffer;
  return !name.empty();
}

// The value PackedCatalogItem of one entry, when it is binary and at least as long as the layout read from it.
bool ReadPackedItem(HKEY entries, const wchar_t* entryName, std::vector<uint8_t>& item) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(entries, entryName, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), L"PackedCatalogItem", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size < lsp::kPackedItemLength || size > kMaxItemLength)
    return false;
  item.resize(size);
  if (RegQueryValueExW(key.get(), L"PackedCatalogItem", nullptr, &type, item.data(), &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size < lsp::kPackedItemLength || size > item.size())
    return false;
  item.resize(size);
  return true;
}

std::wstring FromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::wstring ExpandEnvironment(const std::wstring& text) {
  if (text.empty()) return text;
  std::wstring out(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), &out[0], static_cast<DWORD>(out.size()));
    if (n == 0) return text;
    if (n <= out.size()) {
      out.resize(n - 1);
      return out;
    }
    out.assign(n, L'\0');
  }
  return text;
}

// The full path SearchPath finds for a file name, or empty.
std::wstring SearchFile(const std::wstring& name) {
  std::wstring out(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD n = SearchPathW(nullptr, name.c_str(), nullptr, static_cast<DWORD>(out.size()), &out[0], nullptr);
    if (n == 0) return std::wstring();
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.assign(n + 1, L'\0');
  }
  return std::wstring();
}

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), static_cast<int>(prefix.size()),
                        prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

// The folder the catalog's system DLLs live in. The 32-bit catalog names "...\system32\..." too, but for the
// 32-bit processes that load them that is the WOW64 system folder.
std::wstring CatalogSystemFolder(lsp::CatalogKind kind) {
#ifdef _WIN64
  if (kind == lsp::CatalogKind::kWow32) {
    wchar_t path[MAX_PATH] = {};
    UINT n = GetSystemWow64DirectoryW(path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::wstring(path, n);
  }
#endif
  return SystemFolder();
}

std::wstring ResolveDllPath(lsp::CatalogKind kind, const std::string& ansiPath) {
  std::wstring path = ExpandEnvironment(FromAnsi(ansiPath));
  if (!path.empty() && (path.size() < 2 || path[1] != L':')) {
    std::wstring found = SearchFile(path);
    if (!found.empty()) path = found;
  }
  std::wstring system = SystemFolder() + L"\\";
  std::wstring catalogSystem = CatalogSystemFolder(kind) + L"\\";
  if (catalogSystem != system && StartsWithIgnoringCase(path, system))
    path = catalogSystem + path.substr(system.size());
  return path;
}

bool IsBaseProvider(lsp::CatalogKind kind, const LspCatalogEntry& entry) {
  bool knownId = false;
  for (const wchar_t* id : kBaseProviderIds) knownId = knownId || EqualIgnoringCase(entry.providerIdText, id);
  if (!knownId) return false;
  std::wstring folder = CatalogSystemFolder(kind) + L"\\";
  for (const wchar_t* dll : kBaseDlls)
    if (EqualIgnoringCase(entry.dllPath, folder + dll)) return true;
  return false;
}

// "X:\..." and longer than a drive root.
bool IsDrivePath(const std::wstring& path) { return path.size() > 3 && path[1] == L':' && path[2] == L'\\'; }

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

CLspCatalog::CLspCatalog(lsp::CatalogKind kind, lsp::ILspProviderRemover* remover)
    : m_kind(kind), m_remover(remover ? *remover : lsp::WinsockProviderRemover()) {}

BOOL CLspCatalog::Load() {
  m_entries.clear();
  std::wstring catalog;
  if (!ReadCurrentCatalogName(catalog)) return FALSE;
  std::wstring entriesPath = std::wstring(kParametersKey) + L"\\" + catalog + L"\\" + lsp::EntriesKeyName(m_kind);
  RezIru::RegKey entries;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, entriesPath.c_str(), 0, KEY_READ, entries.put()) != ERROR_SUCCESS)
    return FALSE;

  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD nameCount = 256;
    if (RegEnumKeyExW(entries.get(), index, name, &nameCount, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    LspCatalogEntry entry;
    lsp::PackedCatalogItem item;
    if (!ReadPackedItem(entries.get(), name, entry.packedItem) ||
        !lsp::ParsePackedCatalogItem(entry.packedItem.data(), entry.packedItem.size(), item))
      continue;
    entry.subKeyName.assign(name, nameCount);
    entry.dllPath = ResolveDllPath(m_kind, item.libraryPath);
    std::u16string idText = lsp::FormatProviderId(item.providerId);
    entry.providerIdText.assign(idText.begin(), idText.end());
    entry.protocolName.assign(item.protocolName.begin(), item.protocolName.end());
    std::memcpy(&entry.providerId, item.providerId, sizeof(GUID));
    entry.knownBoth = IsBaseProvider(m_kind, entry);
    entry.present = TRUE;
    if (!entry.knownBoth) m_entries.push_back(std::move(entry));
  }
  return TRUE;
}

BOOL CLspCatalog::RemoveByProviderId(const wchar_t* providerIdText, BOOL scheduleAtRestart) {
  if (!providerIdText) return FALSE;
  for (LspCatalogEntry& entry : m_entries)
    if (entry.present && EqualIgnoringCase(entry.providerIdText, providerIdText))
      return RemoveEntry(entry, scheduleAtRestart);
  return FALSE;
}

BOOL CLspCatalog::RemoveFirstPresent() {
  for (LspCatalogEntry& entry : m_entries)
    if (entry.present) return RemoveEntry(entry, FALSE);
  return FALSE;
}

bool CLspCatalog::HasPresentEntry() const {
  for (const LspCatalogEntry& entry : m_entries)
    if (entry.present) return true;
  return false;
}

// The catalog item is backed up before the provider is removed, and the DLL is deleted only after the provider
// is gone and a copy of the DLL is in the backup folder.
BOOL CLspCatalog::RemoveEntry(LspCatalogEntry& entry, BOOL scheduleAtRestart) {
  if (!lsp::BackUpCatalogItem(m_kind, entry.subKeyName, entry.packedItem)) return FALSE;
  if (!m_remover.Remove(m_kind, entry.providerId)) return FALSE;
  entry.present = FALSE;

  if (IsDrivePath(entry.dllPath) && FileExists(entry.dllPath) &&
      lsp::BackUpProviderDll(m_kind, entry.subKeyName, entry.dllPath)) {
    if (!DeleteFileW(entry.dllPath.c_str()) && scheduleAtRestart)
      MoveFileExW(entry.dllPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  return TRUE;
}
