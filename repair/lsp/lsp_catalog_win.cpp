/*
 * Reads the current Winsock protocol catalog from the registry into a list of entries, leaving out
 * each entry that pairs a base provider id with a base DLL of the catalog's system folder, and
 * removes listed providers. Load must run before any remove call: the removals act only on the
 * list and mark each removed entry not present, so the list is not read again. Each removal backs
 * up the catalog item, has the remover take the provider out, and then decides the DLL's fate with
 * the backup and DLL-users code.
 */
#include "repair/lsp/lsp_catalog_win.h"

#include <cstring>

#include "repair/lsp/lsp_backup_win.h"
#include "repair/lsp/lsp_dll_path.h"
#include "repair/lsp/lsp_dll_users.h"
#include "repair/lsp/packed_catalog_item.h"
#include "support/win/handle_win.h"

namespace lsp {

namespace {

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
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinsockParametersKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
    return false;
  // 520 bytes is 260 characters, which leaves buffer[260] free for a closing NUL.
  wchar_t buffer[261] = {};
  DWORD type = 0, size = 520;
  if (RegQueryValueExW(key.get(), L"Current_Protocol_Catalog", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  // The registry value need not end in a NUL; for example, 20 bytes returned puts the NUL at index
  // 10.
  buffer[size / sizeof(wchar_t) < 260 ? size / sizeof(wchar_t) : 260] = 0;
  name = buffer;
  return !name.empty();
}

// The value PackedCatalogItem of one entry, when it is binary and at least as long as the layout read from it.
bool ReadPackedItem(HKEY entries, const wchar_t* entryName, std::vector<uint8_t>& item) {
  RezIru::RegKey key;
  if (RegOpenKeyExW(entries, entryName, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  // This first query only asks for the size.
  if (RegQueryValueExW(key.get(), L"PackedCatalogItem", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size < kPackedItemLength || size > kMaxItemLength)
    return false;
  item.resize(size);
  // The value can change between the two queries, so its type and size are checked again, and the
  // vector is trimmed to the size actually returned.
  if (RegQueryValueExW(key.get(), L"PackedCatalogItem", nullptr, &type, item.data(), &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size < kPackedItemLength || size > item.size())
    return false;
  item.resize(size);
  return true;
}

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), static_cast<int>(prefix.size()),
                        prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

bool IsBaseProvider(CatalogKind kind, const LspCatalogEntry& entry) {
  bool knownId = false;
  // Both the id and the DLL must match: a base provider id paired with a DLL outside the system
  // folder stays in the list.
  for (const wchar_t* id : kBaseProviderIds) knownId = knownId || EqualIgnoringCase(entry.providerIdText, id);
  if (!knownId) return false;
  std::wstring folder = CatalogSystemFolder(Is64BitCatalog(kind)) + L"\\";
  for (const wchar_t* dll : kBaseDlls)
    if (EqualIgnoringCase(entry.dllPath, folder + dll)) return true;
  return false;
}

}  // namespace

// m_remover is a reference; with a null argument it binds to the function-static Winsock remover,
// which lives as long as the program.
CLspCatalog::CLspCatalog(CatalogKind kind, ILspProviderRemover* remover)
    : m_kind(kind), m_remover(remover ? *remover : WinsockProviderRemover()) {}

BOOL CLspCatalog::Load() {
  m_entries.clear();
  std::wstring catalog;
  if (!ReadCurrentCatalogName(catalog)) return FALSE;
  std::wstring entriesPath = std::wstring(kWinsockParametersKey) + L"\\" + catalog + L"\\" + EntriesKeyName(m_kind);
  RezIru::RegKey entries;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, entriesPath.c_str(), 0, KEY_READ, entries.put()) != ERROR_SUCCESS)
    return FALSE;

  // Enumeration stops at the first error, ERROR_NO_MORE_ITEMS included. An entry whose item cannot
  // be read or parsed is skipped without failing the load.
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD nameCount = 256;
    if (RegEnumKeyExW(entries.get(), index, name, &nameCount, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    LspCatalogEntry entry;
    PackedCatalogItem item;
    if (!ReadPackedItem(entries.get(), name, entry.packedItem) ||
        !ParsePackedCatalogItem(entry.packedItem.data(), entry.packedItem.size(), item))
      continue;
    // After the call, nameCount holds the number of characters written, without the NUL.
    entry.subKeyName.assign(name, nameCount);
    entry.dllPath = ResolveProviderPath(item.libraryPath, Is64BitCatalog(m_kind));
    std::u16string idText = FormatProviderId(item.providerId);
    entry.providerIdText.assign(idText.begin(), idText.end());
    entry.protocolName.assign(item.protocolName.begin(), item.protocolName.end());
    std::memcpy(&entry.providerId, item.providerId, sizeof(GUID));
    entry.knownBoth = IsBaseProvider(m_kind, entry);
    entry.present = TRUE;
    // Base entries are parsed only so that they can be recognised, and are then dropped.
    if (!entry.knownBoth) m_entries.push_back(std::move(entry));
  }
  return TRUE;
}

BOOL CLspCatalog::RemoveByProviderId(const wchar_t* providerIdText, BOOL scheduleAtRestart) {
  if (!providerIdText) return FALSE;
  // Only the first present match is removed. A provider that has one entry per protocol appears
  // once per entry, and each later call with the same id reaches the next entry still present.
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

// The catalog item is backed up before the provider is removed. Its DLL goes only after the provider is gone,
// a copy of the DLL is in the backup folder, and no entry of any catalog names the DLL any more.
BOOL CLspCatalog::RemoveEntry(LspCatalogEntry& entry, BOOL scheduleAtRestart) {
  // If the backup fails, nothing is removed and the entry stays present.
  if (!BackUpCatalogItem(m_kind, entry.subKeyName, entry.packedItem)) return FALSE;
  if (!m_remover.Remove(m_kind, entry.providerId)) return FALSE;
  // The provider is gone whatever then happens to its DLL, so the entry is marked as removed
  // before the DLL is handled.
  entry.present = FALSE;
  entry.dll = DisposeOfDll(entry, scheduleAtRestart);
  return TRUE;
}

DllOutcome CLspCatalog::DisposeOfDll(const LspCatalogEntry& entry, BOOL scheduleAtRestart) {
  if (!IsDrivePath(entry.dllPath) || GetFileAttributesW(entry.dllPath.c_str()) == INVALID_FILE_ATTRIBUTES)
    return DllOutcome::kNoFile;
  // The copy is made before the still-named check, so a DLL that stays as kStillNamed also keeps
  // its backup copy.
  if (!BackUpProviderDll(m_kind, entry.subKeyName, entry.dllPath)) return DllOutcome::kNotBackedUp;
  // The registry is read as it is after the removal, so the entry just removed no longer counts as
  // naming the DLL.
  if (IsProviderDllNamed(entry.dllPath)) return DllOutcome::kStillNamed;
  if (DeleteFileW(entry.dllPath.c_str())) return DllOutcome::kDeleted;
  // In use by a running program: gone at the next restart.
  if (scheduleAtRestart && MoveFileExW(entry.dllPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    return DllOutcome::kDeletedAtRestart;
  return DllOutcome::kNotDeleted;
}

}  // namespace lsp
