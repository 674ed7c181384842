// The real file system calls behind IFileOperations.
#include "sysfile/file_operations_win.h"

namespace sysfile {
namespace {

// Forwards each call unchanged to the wide-character Win32 function, so return values and the last
// error are the system's own.
class CSystemFileOperations final : public IFileOperations {
public:
  BOOL MoveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return ::MoveFileExW(from, to, flags);
  }
  BOOL CopyFile(const wchar_t* from, const wchar_t* to, BOOL failIfExists) override {
    return ::CopyFileW(from, to, failIfExists);
  }
  BOOL DeleteFile(const wchar_t* path) override { return ::DeleteFileW(path); }
  DWORD GetFileAttributes(const wchar_t* path) override { return ::GetFileAttributesW(path); }
  BOOL SetFileAttributes(const wchar_t* path, DWORD attributes) override {
    return ::SetFileAttributesW(path, attributes);
  }
  BOOL CreateDirectory(const wchar_t* path) override { return ::CreateDirectoryW(path, nullptr); }
};

}  // namespace

// A single function-local static instance is built on the first call and shared by every caller;
// it holds no state.
IFileOperations& SystemFileOperations() {
  static CSystemFileOperations operations;
  return operations;
}

}  // namespace sysfile
