/*
 * Opens a file only when it is a regular file on a disk, then streams it in 64 KiB chunks through
 * Pump, which hashes every byte and, when given a target, writes it there. HashRegularFile runs
 * Pump without a target. CopyRegularFile creates a new target first and deletes it again when the
 * pump fails. The caller chooses, for each end, whether it is opened inside an FsRedirectionOff
 * scope.
 */
#include "engine/ext/file_copy_win.h"

#include <vector>

#include "engine/scan/fs_redirection_win.h"
#include "support/digest/md5.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace vplug {
namespace {

// Opens for reading while others read, write or delete it (a loaded DLL stays readable).
HRESULT OpenRegularFile(const std::wstring& path, RezIru::FileHandle& file, bool noRedirection) {
  FsRedirectionOff redirection(noRedirection);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    // A missing file or folder is S_FALSE, not an error; any other attribute failure, such as
    // access denied, is returned.
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? S_FALSE : HRESULT_FROM_WIN32(err);
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return S_FALSE;
  file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return RezIru::LastErrorResult();
  // The attributes can pass while the handle is not a disk file (a pipe or character device); such
  // a handle is closed and reported as S_FALSE.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    file.reset();
    return S_FALSE;
  }
  return S_OK;
}

// Reads source to its end, hashing, and writes every byte to target when it is open.
HRESULT Pump(HANDLE source, HANDLE target, FileFacts& facts) {
  std::vector<char> buffer(64 * 1024);
  RezIru::Md5 md5;
  uint64_t size = 0;
  for (;;) {
    DWORD got = 0;
    RETURN_LAST_ERROR_IF_FALSE(ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr));
    if (got == 0) break;
    md5.Update(buffer.data(), got);
    size += got;
    if (target != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      RETURN_LAST_ERROR_IF_FALSE(WriteFile(target, buffer.data(), got, &written, nullptr));
      if (written != got) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
  }
  if (target != INVALID_HANDLE_VALUE) RETURN_LAST_ERROR_IF_FALSE(FlushFileBuffers(target));
  // facts change only after every read, every write and the flush succeeded.
  facts.size = size;
  facts.md5 = md5.Finish();
  return S_OK;
}

}  // namespace

HRESULT HashRegularFile(const std::wstring& path, FileFacts& facts, bool noRedirection) {
  RezIru::FileHandle file;
  HRESULT hr = OpenRegularFile(path, file, noRedirection);
  if (hr != S_OK) return hr;
  return Pump(file.get(), INVALID_HANDLE_VALUE, facts);
}

HRESULT CopyRegularFile(const std::wstring& from, const std::wstring& to, FileFacts& facts, DllEnd dllEnd,
                        bool unredirected) {
  const bool targetOff = unredirected && dllEnd == DllEnd::kTarget;
  RezIru::FileHandle source;
  HRESULT hr = OpenRegularFile(from, source, unredirected && dllEnd == DllEnd::kSource);
  if (hr != S_OK) return hr;
  RezIru::FileHandle target;
  {
    FsRedirectionOff redirection(targetOff);
    // CREATE_NEW fails on an existing file, so nothing is ever overwritten; share mode 0 keeps
    // others out while it is written.
    target.reset(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (!target) return RezIru::LastErrorResult();
  hr = Pump(source.get(), target.get(), facts);
  // Closed before DeleteFileW so that the partial file can be deleted.
  target.reset();
  if (FAILED(hr)) {
    FsRedirectionOff redirection(targetOff);
    DeleteFileW(to.c_str());  // our own partial copy
  }
  return hr;
}

}  // namespace vplug
