/*
 * Hashes a file by streaming it through Md5 in reads the size of the caller's buffer, stopping
 * when a read returns zero bytes. The digest and byte count are written only after the last read.
 * The one-buffer overload allocates a kFileMd5Block buffer and delegates to the other.
 */
#include "support/digest/file_md5_win.h"

#include "support/digest/md5.h"
#include "support/win/handle_win.h"

namespace RezIru {

HRESULT FileMd5(const std::wstring& path, std::vector<char>& buffer, std::wstring* md5, ULONGLONG* size) {
  if (buffer.empty()) return E_INVALIDARG;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return HRESULT_FROM_WIN32(GetLastError());
  Md5 digest;
  ULONGLONG total = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return HRESULT_FROM_WIN32(GetLastError());
    }
    // A successful read of zero bytes on this synchronous handle marks the end of the file.
    if (read == 0) break;
    digest.Update(buffer.data(), read);
    total += read;
  }
  const std::string hex = Md5Hex(digest.Finish());
  // The hex digits are ASCII, so copying them character by character into the wide string is
  // exact.
  md5->assign(hex.begin(), hex.end());
  if (size) *size = total;
  return S_OK;
}

HRESULT FileMd5(const std::wstring& path, std::wstring* md5, ULONGLONG* size) {
  std::vector<char> buffer(kFileMd5Block);
  return FileMd5(path, buffer, md5, size);
}

}  // namespace RezIru
