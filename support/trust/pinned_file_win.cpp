#include "support/trust/pinned_file_win.h"

#include <memory>

#include "support/win/result_win.h"

namespace RezIru {

namespace {

// Moves the file pointer back to the start (for a second read through the same handle).
bool Rewind(HANDLE file) {
  LARGE_INTEGER zero = {};
  return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) != FALSE;
}

}  // namespace

HRESULT PinnedFile::Pin(const std::wstring& path) { return PinImpl(path, SIZE_MAX, nullptr); }

HRESULT PinnedFile::PinAndRead(const std::wstring& path, size_t maxLength, std::string& contents) {
  return PinImpl(path, maxLength, &contents);
}

HRESULT PinnedFile::PinImpl(const std::wstring& path, size_t maxLength, std::string* contents) {
  Release();
  // By name first: Wine opens what a link points to even when asked for the link itself, but it shows the link
  // as a reparse point here. The checks on the handle below are the ones that hold on Windows.
  const DWORD named = GetFileAttributesW(path.c_str());
  if (named != INVALID_FILE_ATTRIBUTES && (named & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return kNotPlainFile;
  }
  // No write and no delete sharing: an open for writing fails while we hold this, and so does a rename (it
  // needs delete access). FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which the attributes then refuse.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  RETURN_LAST_ERROR_IF_FALSE(file);
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return kNotPlainFile;
  BY_HANDLE_FILE_INFORMATION info;
  RETURN_LAST_ERROR_IF_FALSE(GetFileInformationByHandle(file.get(), &info));
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
    return kNotPlainFile;
  }
  const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > maxLength) return kPinnedFileTooLarge;

  std::string bytes;
  if (contents) bytes.reserve(static_cast<size_t>(size));
  std::unique_ptr<char[]> block(new (std::nothrow) char[kPinnedReadBlock]);
  if (!block) return E_OUTOFMEMORY;
  Sha256 hash;
  uint64_t total = 0;
  while (true) {
    DWORD got = 0;
    RETURN_LAST_ERROR_IF_FALSE(ReadFile(file.get(), block.get(), kPinnedReadBlock, &got, nullptr));
    if (got == 0) break;
    total += got;
    if (total > size) return kPinnedFileChanged;
    hash.Update(block.get(), got);
    if (contents) bytes.append(block.get(), got);
  }
  if (total != size) return kPinnedFileChanged;

  m_file = std::move(file);
  m_path = path;
  m_size = size;
  m_digest = hash.Finish();
  if (contents) contents->swap(bytes);
  return S_OK;
}

HRESULT PinnedFile::CopyTo(const std::wstring& target, DWORD creation) const {
  if (!m_file) return E_UNEXPECTED;
  RETURN_LAST_ERROR_IF_FALSE(Rewind(m_file.get()));
  FileHandle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
  RETURN_LAST_ERROR_IF_FALSE(out);
  const HRESULT hr = CopyInto(out.get());
  if (FAILED(hr)) {
    out.reset();
    DeleteFileW(target.c_str());
  }
  return hr;
}

HRESULT PinnedFile::CopyInto(HANDLE out) const {
  std::unique_ptr<char[]> block(new (std::nothrow) char[kPinnedReadBlock]);
  if (!block) return E_OUTOFMEMORY;
  uint64_t total = 0;
  while (true) {
    DWORD got = 0;
    RETURN_LAST_ERROR_IF_FALSE(ReadFile(m_file.get(), block.get(), kPinnedReadBlock, &got, nullptr));
    if (got == 0) break;
    DWORD written = 0;
    RETURN_LAST_ERROR_IF_FALSE(WriteFile(out, block.get(), got, &written, nullptr));
    if (written != got) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    total += got;
  }
  if (total != m_size) return kPinnedFileChanged;
  RETURN_LAST_ERROR_IF_FALSE(FlushFileBuffers(out));
  return S_OK;
}

void PinnedFile::Release() {
  m_file.reset();
  m_path.clear();
  m_size = 0;
  m_digest = Sha256Digest{};
}

}  // namespace RezIru
