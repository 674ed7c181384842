/*
 * Forwards each sink operation to the Win32 file calls on the handle the user opened, working at
 * its current file pointer. SetSize moves the pointer to the size and ends the file there, Write
 * adds bytes at the pointer, and SetEnd cuts the file at it.
 */
#include "net/file_sink_win.h"

#include "support/win/result_win.h"

namespace RezIru {

namespace {

// SetFilePointer with a 64-bit distance: INVALID_SET_FILE_POINTER is also a valid low half, so the last error
// decides.
HRESULT MoveFilePointer(HANDLE file, LONGLONG distance, DWORD method) {
  // The sign carries into the high half: -3 gives high -1 and low 0xFFFFFFFD.
  LONG high = static_cast<LONG>(distance >> 32);
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(file, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return LastErrorResult();
  return S_OK;
}

}  // namespace

HRESULT CInetHttpDownloadFile::SetSize(int32_t size) {
  RETURN_IF_FAILED(MoveFilePointer(m_file.get(), size, FILE_BEGIN));
  RETURN_LAST_ERROR_IF_FALSE(SetEndOfFile(m_file.get()));
  return S_OK;
}

HRESULT CInetHttpDownloadFile::Close() {
  m_file.reset();
  return S_OK;
}

HRESULT CInetHttpDownloadFile::Seek(int32_t offset, int32_t origin) {
  // origin 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so it passes unchanged.
  return MoveFilePointer(m_file.get(), offset, static_cast<DWORD>(origin));
}

HRESULT CInetHttpDownloadFile::Write(const void* data, int32_t count) {
  if (count < 0) return E_INVALIDARG;
  DWORD written = 0;
  RETURN_LAST_ERROR_IF_FALSE(WriteFile(m_file.get(), data, static_cast<DWORD>(count), &written, nullptr));
  return S_OK;
}

HRESULT CInetHttpDownloadFile::SetEnd() {
  RETURN_LAST_ERROR_IF_FALSE(SetEndOfFile(m_file.get()));
  return S_OK;
}

HRESULT CInetHttpDownloadFile::Flush() {
  RETURN_LAST_ERROR_IF_FALSE(FlushFileBuffers(m_file.get()));
  return S_OK;
}

}  // namespace RezIru
