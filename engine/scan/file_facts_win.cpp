#include "engine/scan/file_facts_win.h"

#include <algorithm>
#include <vector>

#include "engine/scan/fs_redirection_win.h"
#include "engine/scan/version_resource.h"
#include "support/digest/md5.h"
#include "support/win/handle_win.h"

namespace vplug {
namespace {

constexpr DWORD kChunkLength = 64 * 1024;
constexpr DWORD kMaxVersionLength = 1024 * 1024;  // a version resource is a few KiB
// Files up to this size are read whole, once, for both the MD5 and the version resource; bigger ones are
// hashed in chunks and their version resource is asked of the system.
constexpr uint64_t kMaxInMemoryLength = 16 * 1024 * 1024;

// Opens a regular file for reading, or returns an empty handle.
RezIru::FileHandle OpenRegularFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return {};
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder never opens, so one that replaced the file since the check
  // fails here (and GetFileInformationByHandle, which costs about a millisecond under Wine, is not needed).
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return {};
  return file;
}

// Also tells whether the file starts like an executable image ("MZ"): only those hold a version resource,
// and asking for one costs two more opens of the file.
bool HashFile(HANDLE file, RezIru::Md5Digest* digest, bool* isImage) {
  std::vector<unsigned char> chunk(kChunkLength);
  RezIru::Md5 md5;
  uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk.data(), kChunkLength, &read, nullptr)) return false;
    if (read == 0) break;
    if (total == 0) *isImage = read >= 2 && chunk[0] == 'M' && chunk[1] == 'Z';
    total += read;
    md5.Update(chunk.data(), read);
  }
  *digest = md5.Finish();
  return true;
}

// Reads the whole file when it is small enough; false when it is bigger or a read fails.
bool ReadWhole(HANDLE file, std::vector<uint8_t>* bytes) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) > kMaxInMemoryLength) return false;
  bytes->resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD read = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(kChunkLength, bytes->size() - done));
    if (!ReadFile(file, bytes->data() + done, want, &read, nullptr)) return false;
    if (read == 0) break;  // shrank since the size was taken
    done += read;
  }
  bytes->resize(done);
  uint8_t probe;
  DWORD more = 0;
  return ReadFile(file, &probe, 1, &more, nullptr) && more == 0;  // grew: hash it in chunks instead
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

// The version resource as the system reads it (for files too big to read whole).
bool SystemVersionBlock(const std::wstring& path, std::vector<BYTE>* block) {
  DWORD ignored = 0;
  DWORD length = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (length == 0 || length > kMaxVersionLength) return false;
  block->resize(length);
  return GetFileVersionInfoW(path.c_str(), 0, length, block->data()) != FALSE;
}

// The string table to read: the first translation listed, else US English or Simplified Chinese (Unicode),
// whichever holds a company, description or product name.
void ReadVersionStrings(const std::vector<BYTE>& block, FileFacts* facts) {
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
  std::vector<uint8_t> bytes;
  std::vector<BYTE> block;
  if (ReadWhole(file.get(), &bytes)) {
    facts.md5 = RezIru::Md5Of(bytes.data(), bytes.size());
    facts.hasMd5 = true;
    size_t offset = 0, size = 0;
    if (FindVersionResource(bytes.data(), bytes.size(), &offset, &size) && size <= kMaxVersionLength &&
        IsWideVersionBlock(bytes.data() + offset, size)) {
      // A copy with the room behind it that GetFileVersionInfoW also leaves (twice the block): VerQueryValueW
      // may use the space after the block it is given.
      block.assign(size * 3 + 4, 0);
      std::copy(bytes.begin() + offset, bytes.begin() + offset + size, block.begin());
    }
  } else {
    bool isImage = false;
    if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return facts;
    facts.hasMd5 = HashFile(file.get(), &facts.md5, &isImage);
    file.reset();
    if (isImage) SystemVersionBlock(path, &block);
  }
  if (!block.empty()) ReadVersionStrings(block, &facts);
  return facts;
}

}  // namespace vplug
