/*
 * Writes the backup files for one provider removal into the backup folder: its catalog item as a
 * .bin file and a copy of its DLL, each named from a stem built out of the catalog's entries key
 * and the entry's key name. A DLL copy counts only once it has been flushed to disk; otherwise the
 * copy is deleted and false returned.
 */
#include "repair/lsp/lsp_backup_win.h"

#include <windows.h>

#include "support/win/backup_folder_win.h"
#include "support/win/handle_win.h"

namespace lsp {
namespace {

std::wstring Stem(CatalogKind kind, const std::wstring& entryKeyName) {
  return L"LSP_" + std::wstring(EntriesKeyName(kind)) + L"_" + entryKeyName + L"_";
}

bool FlushToDisk(const std::wstring& path) {
  RezIru::FileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && FlushFileBuffers(file.get());
}

}  // namespace

bool BackUpCatalogItem(CatalogKind kind, const std::wstring& entryKeyName, const std::vector<uint8_t>& item) {
  std::wstring stem = Stem(kind, entryKeyName) + L"PackedCatalogItem";
  std::wstring path = RezIru::UniqueBackupPath(stem.c_str(), L".bin");
  return !path.empty() && SUCCEEDED(RezIru::WriteBackupFile(path, item.data(), item.size()));
}

bool BackUpProviderDll(CatalogKind kind, const std::wstring& entryKeyName, const std::wstring& dllPath) {
  // For "C:\dir\abc.dll" the name is "abc" and the extension ".dll", so the stem ends in "_abc"; a
  // path ending in a separator, or a name like ".dll", leaves the name empty and nothing is
  // copied.
  size_t slash = dllPath.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? dllPath : dllPath.substr(slash + 1);
  size_t dot = name.find_last_of(L'.');
  std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
  if (dot != std::wstring::npos) name.resize(dot);
  if (name.empty()) return false;
  std::wstring stem = Stem(kind, entryKeyName) + name;
  std::wstring copy = RezIru::UniqueBackupPath(stem.c_str(), extension.c_str());
  // The last argument TRUE makes CopyFileW fail rather than overwrite an existing file.
  if (copy.empty() || !CopyFileW(dllPath.c_str(), copy.c_str(), TRUE)) return false;
  if (FlushToDisk(copy)) return true;
  DeleteFileW(copy.c_str());
  return false;
}

}  // namespace lsp
