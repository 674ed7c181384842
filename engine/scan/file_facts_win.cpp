#include "engine/scan/file_facts_win.h"

#include <vector>

#include "engine/scan/fs_redirection_win.h"
#include "support/win/handle.h"

namespace vplug {
namespace {

constexpr DWORD kChunkLength = 64 * 1024;
constexpr DWORD kMaxVersionLength = 1024 * 1024;  // a version resource is a few KiB

// Opens a regular file for reading, or returns an empty handle.
RezIru::FileHandle OpenRegularFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return {};
  // No FILE_FLAG_BACKUP_SEMANTICS: a folder that appeared since the check still fails to open.
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return {};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return file;
}

bool HashFile(HANDLE file, Md5Digest* digest) {
  std::vector<unsigned char> chunk(kChunkLength);
  Md5 md5;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk.data(), kChunkLength, &read, nullptr)) return false;
    if (read == 0) break;
    md5.Update(chunk.data(), read);
  }
  *digest = md5.Finish();
  return true;
}

void AppendHex4(std::wstring& s, unsigned value) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  for (int shift = 12; shift >= 0; shift -= 4) s.push_back(kDigits[(value >> shift) & 0xF]);
}

std::wstring QueryString(const std::vector<BYTE>& block, const std::wstring& table, const wchar_t* name) {
  std::wstring query = L"\\StringFileInfo\\" + table + L"\\" + name;
  void* text = nullptr;
  UINT count = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), &text, &count) || !text || count == 0) return {};
  const wchar_t* units = static_cast<const wchar_t*>(text);
  size_t length = 0;
  while (length < count && units[length]) ++length;  // the count may or may not include the terminator
  return std::wstring(units, length);
}

// The string table to read: the first translation listed, else US English or Simplified Chinese (Unicode),
// whichever holds a company or product name.
void ReadVersionStrings(const std::wstring& path, FileFacts* facts) {
  DWORD ignored = 0;
  DWORD length = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (length == 0 || length > kMaxVersionLength) return;
  std::vector<BYTE> block(length);
  if (!GetFileVersionInfoW(path.c_str(), 0, length, block.data())) return;
  std::vector<std::wstring> tables;
  void* translations = nullptr;
  UINT translationsLength = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translationsLength) &&
      translations && translationsLength >= 4) {
    const WORD* pair = static_cast<const WORD*>(translations);
    std::wstring table;
    AppendHex4(table, pair[0]);
    AppendHex4(table, pair[1]);
    tables.push_back(table);
  }
  tables.push_back(L"040904b0");
  tables.push_back(L"080404b0");
  for (const std::wstring& table : tables) {
    facts->company = QueryString(block, table, L"CompanyName");
    facts->description = QueryString(block, table, L"FileDescription");
    facts->product = QueryString(block, table, L"ProductName");
    if (!facts->company.empty() || !facts->description.empty() || !facts->product.empty()) return;
  }
}

}  // namespace

FileFacts ReadFileFacts(const std::wstring& path, bool noRedirection) {
  FileFacts facts;
  FsRedirectionOff redirection(noRedirection);
  RezIru::FileHandle file = OpenRegularFile(path);
  if (!file) return facts;
  facts.isRegularFile = true;
  facts.hasMd5 = HashFile(file.get(), &facts.md5);
  file.reset();
  ReadVersionStrings(path, &facts);
  return facts;
}

}  // namespace vplug
