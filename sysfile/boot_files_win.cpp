#include "sysfile/boot_files_win.h"

#include <algorithm>
#include <vector>

#include "support/win/handle_win.h"
#include "support/win/program_paths_win.h"
#include "support/win/result_win.h"

namespace sysfile {
namespace {

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Reads exactly `count` bytes at the file pointer; a short read means the file ended, which a private copy
// cannot do unless it is damaged, so it is a failure too.
HRESULT ReadExactly(HANDLE file, uint8_t* data, size_t count) {
  while (count > 0) {
    const DWORD chunk = count > (1u << 20) ? (1u << 20) : static_cast<DWORD>(count);
    DWORD got = 0;
    RETURN_LAST_ERROR_IF_FALSE(ReadFile(file, data, chunk, &got, nullptr));
    if (got == 0) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    data += got;
    count -= got;
  }
  return S_OK;
}

// The bytes a reader takes: the header and the records both the header and the size allow. Read from a copy
// (name + ".read", deleted when closed) so that the driver's own reading never meets ours. S_FALSE and no bytes
// when the file is missing or shorter than a header.
HRESULT ReadBootBytes(const std::wstring& file, size_t recordSize, std::vector<uint8_t>& bytes) {
  const std::wstring copy = file + L".read";
  if (!CopyFileW(file.c_str(), copy.c_str(), FALSE)) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return S_FALSE;
    return HRESULT_FROM_WIN32(error);
  }
  // CopyFile carries the attributes over; a read-only copy could not be opened for deletion.
  SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  RezIru::FileHandle handle(CreateFileW(copy.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle) {
    const HRESULT hr = RezIru::LastErrorResult();
    DeleteFileW(copy.c_str());
    return hr;
  }
  LARGE_INTEGER size = {};
  RETURN_LAST_ERROR_IF_FALSE(GetFileSizeEx(handle.get(), &size));
  if (size.QuadPart < static_cast<LONGLONG>(kBootHeaderSize)) return S_FALSE;
  uint8_t header[kBootHeaderSize];
  RETURN_IF_FAILED(ReadExactly(handle.get(), header, sizeof header));
  const size_t count = BootRecordsToRead(header, static_cast<uint64_t>(size.QuadPart), recordSize);
  std::vector<uint8_t> read(kBootHeaderSize + count * recordSize);
  std::copy(header, header + kBootHeaderSize, read.begin());
  RETURN_IF_FAILED(ReadExactly(handle.get(), read.data() + kBootHeaderSize, count * recordSize));
  bytes.swap(read);
  return S_OK;
}

// file + ".write" written whole and flushed, then moved onto file in one step; ".write" goes on any failure.
HRESULT WriteBootBytes(const std::wstring& file, const std::vector<uint8_t>& bytes) {
  const std::wstring staged = file + L".write";
  HRESULT hr = S_OK;
  {
    RezIru::FileHandle handle(CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return RezIru::LastErrorResult();
    DWORD written = 0;
    if (!WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      hr = RezIru::LastErrorResult();
    } else if (written != bytes.size()) {
      hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    } else if (!FlushFileBuffers(handle.get())) {
      hr = RezIru::LastErrorResult();
    }
  }
  if (SUCCEEDED(hr) &&
      !MoveFileExW(staged.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    hr = RezIru::LastErrorResult();
  }
  if (FAILED(hr)) DeleteFileW(staged.c_str());
  return hr;
}

template <typename Set, typename Decode>
HRESULT ReadBootFile(const std::wstring& file, size_t recordSize, Set& out, Decode decode) {
  std::vector<uint8_t> bytes;
  const HRESULT hr = ReadBootBytes(file, recordSize, bytes);
  if (FAILED(hr)) return hr;
  Set read;
  if (hr == S_OK) decode(bytes.data(), bytes.size(), read, LowerSystem);
  out.swap(read);
  return hr;
}

}  // namespace

std::wstring BootConfigPath(const wchar_t* name) {
  const std::wstring& system = RezIru::GetProgramPaths().systemFolder;
  return system.empty() ? std::wstring() : system + L"\\" + name;
}

void LowerSystem(std::wstring& text) {
  if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
}

HRESULT ReadBootPaths(const std::wstring& file, BootPathSet& paths) {
  return ReadBootFile(file, kBootPathRecordSize, paths, DecodeBootPaths);
}

HRESULT ReadBootPathPairs(const std::wstring& file, BootPathPairs& pairs) {
  return ReadBootFile(file, kBootPairRecordSize, pairs, DecodeBootPathPairs);
}

HRESULT WriteBootPaths(const std::wstring& file, const BootPathSet& paths) {
  return WriteBootBytes(file, EncodeBootPaths(GetVersion(), paths));
}

HRESULT WriteBootPathPairs(const std::wstring& file, const BootPathPairs& pairs) {
  return WriteBootBytes(file, EncodeBootPathPairs(GetVersion(), pairs));
}

HRESULT AddBootPath(const std::wstring& path, const std::wstring& file) {
  if (path.empty()) return kBootUnchanged;
  BootPathSet paths;
  RETURN_IF_FAILED(ReadBootPaths(file, paths));
  const HRESULT added = AddBootPathTo(paths, path, LowerSystem);
  return added == kBootAdded ? WriteBootPaths(file, paths) : added;
}

HRESULT AddBootPathPair(const std::wstring& first, const std::wstring& second, const std::wstring& file) {
  if (first.empty() || second.empty()) return kBootUnchanged;
  BootPathPairs pairs;
  RETURN_IF_FAILED(ReadBootPathPairs(file, pairs));
  const HRESULT added = AddBootPathPairTo(pairs, first, second, LowerSystem);
  return added == kBootAdded ? WriteBootPathPairs(file, pairs) : added;
}

}  // namespace sysfile
