/*
 * Reads what a file says about itself, through the version resource API and through the first
 * bytes of its image header. ReadVersionBlock loads the whole version resource into a buffer, and
 * ReadFileVersionText and ReadFixedFileVersion then query that buffer with VerQueryValueW. Each
 * call loads the resource again, so nothing is shared between calls. IsPeImage and ReadPeMachine
 * both go through ReadPeHeader, which opens the file itself and reads only the DOS header and the
 * bytes at the PE offset.
 */
#include "sysfile/file_version_win.h"

#include <windows.h>

#include <vector>

#include "support/win/handle_win.h"

namespace sysfile {
namespace {

// A version resource is a few KiB; a file that claims more is not one we trust to describe itself.
constexpr DWORD kMaxVersionLength = 1024 * 1024;
// The stored offset is 32 bits wide, so the first read spans 60 + 4 = 64 bytes.
constexpr DWORD kPeOffsetPosition = 60;

// A file without a version resource reports size 0. Both that case and an oversized claim return
// before any buffer is filled, so *block holds a resource only when the result is true.
bool ReadVersionBlock(const std::wstring& path, std::vector<BYTE>* block) {
  DWORD ignored = 0;
  DWORD length = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (length == 0 || length > kMaxVersionLength) return false;
  block->assign(length, 0);
  return GetFileVersionInfoW(path.c_str(), 0, length, block->data()) != FALSE;
}

// Writes exactly four lower-case hex digits, high nibble first: 0x0804 gives "0804". Bits above
// the lowest 16 are dropped.
void AppendHex4(std::wstring* text, unsigned value) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  for (int shift = 12; shift >= 0; shift -= 4) text->push_back(kDigits[(value >> shift) & 0xF]);
}

// Reads exactly `length` bytes at `offset`; false on a short read.
bool ReadAt(HANDLE file, uint32_t offset, void* buffer, DWORD length) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return false;
  DWORD read = 0;
  return ReadFile(file, buffer, length, &read, nullptr) && read == length;
}

// "MZ", then "PE\0\0" at the offset stored at byte 60, and when asked the machine field right behind it.
bool ReadPeHeader(const std::wstring& path, uint16_t* machine) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // Missing paths and directories are turned away before any open is attempted.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Sharing read, write and delete lets the header be read while other processes hold the file
  // open.
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Pipes, consoles and devices are refused, so only files on disk are read.
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  unsigned char head[kPeOffsetPosition + 4];
  if (!ReadAt(file.get(), 0, head, sizeof head) || head[0] != 'M' || head[1] != 'Z') return false;
  // The offset is assembled as little-endian regardless of host byte order, so bytes E8 00 00 00
  // give 0xE8.
  uint32_t peOffset = static_cast<uint32_t>(head[60]) | static_cast<uint32_t>(head[61]) << 8 |
                      static_cast<uint32_t>(head[62]) << 16 | static_cast<uint32_t>(head[63]) << 24;
  unsigned char signature[6];
  // The two machine bytes are read only when asked for, so IsPeImage accepts a file that ends
  // right after "PE\0\0".
  const DWORD wanted = machine ? 6 : 4;
  if (!ReadAt(file.get(), peOffset, signature, wanted)) return false;
  if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0) return false;
  if (machine) *machine = static_cast<uint16_t>(signature[4] | signature[5] << 8);
  return true;
}

}  // namespace

bool ReadFileVersionText(const std::wstring& path, std::wstring* text) {
  std::vector<BYTE> block;
  if (!ReadVersionBlock(path, &block)) return false;
  void* translations = nullptr;
  UINT translationsLength = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translationsLength) ||
      !translations || translationsLength < 2 * sizeof(WORD))
    return false;
  // Pairs of (language, code page); the last complete pair names the string table.
  const WORD* pair = static_cast<const WORD*>(translations) + (translationsLength / (2 * sizeof(WORD)) - 1) * 2;
  // For pair (0x0804, 0x04B0) the query becomes "\StringFileInfo\080404b0\FileVersion". With a
  // translation length of 12 bytes, pair starts at WORD (12/4 - 1) * 2 = 4.
  std::wstring query = L"\\StringFileInfo\\";
  AppendHex4(&query, pair[0]);
  AppendHex4(&query, pair[1]);
  query += L"\\FileVersion";
  void* value = nullptr;
  UINT count = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &count) || !value || count == 0) return false;
  const wchar_t* units = static_cast<const wchar_t*>(value);
  size_t length = 0;
  while (length < count && units[length]) ++length;  // the count may or may not include the terminator
  // Empty text, or text that begins with a terminator, counts as having no version, and *text is
  // written only after this check.
  if (length == 0) return false;
  text->assign(units, length);
  return true;
}

bool ReadFixedFileVersion(const std::wstring& path, uint32_t* versionMs, uint32_t* versionLs) {
  std::vector<BYTE> block;
  if (!ReadVersionBlock(path, &block)) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // A block without the fixed-info signature is refused, and both outputs keep their old values.
  if (fixed->dwSignature != 0xFEEF04BD) return false;
  *versionMs = fixed->dwFileVersionMS;
  *versionLs = fixed->dwFileVersionLS;
  return true;
}

// A null machine pointer means only the four signature bytes are read at the PE offset.
bool IsPeImage(const std::wstring& path) { return ReadPeHeader(path, nullptr); }

bool ReadPeMachine(const std::wstring& path, uint16_t* machine) { return ReadPeHeader(path, machine); }

}  // namespace sysfile
