// The file system calls of the replacement machinery, behind one interface. Wine lets a move replace a
// read-only target and accepts a delayed move with copy-allowed, where Windows refuses both, so tests check the
// flags each call carries through a recorder; a test also fails any single call to find the files as they were.
#pragma once

#include <windows.h>

namespace sysfile {

class IFileOperations {
public:
  // Each returns the API's BOOL (or attributes) and leaves the last error as the API does.
  virtual BOOL MoveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags) = 0;
  virtual BOOL CopyFile(const wchar_t* from, const wchar_t* to, BOOL failIfExists) = 0;
  virtual BOOL DeleteFile(const wchar_t* path) = 0;
  virtual DWORD GetFileAttributes(const wchar_t* path) = 0;
  virtual BOOL SetFileAttributes(const wchar_t* path, DWORD attributes) = 0;
  virtual BOOL CreateDirectory(const wchar_t* path) = 0;

protected:
  ~IFileOperations() = default;
};

// The calls themselves.
IFileOperations& SystemFileOperations();

}  // namespace sysfile
