/*
 * Finds the backup folder, makes file names in it that are new to the process, and writes a backup
 * file in full or not at all. UniqueBackupPath needs BackupFolder, and its result is meant for
 * WriteBackupFile, which creates the file only if it does not exist yet.
 */
#include "support/win/backup_folder_win.h"

#include <cwchar>

#include "support/win/handle_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/result_win.h"

namespace RezIru {

std::wstring BackupFolder() {
  std::wstring folder;
  return SUCCEEDED(OpenProgramFolder(ProgramFolder::kBackup, folder)) ? folder : std::wstring();
}

std::wstring UniqueBackupPath(const wchar_t* stem, const wchar_t* extension) {
  // Shared by every call in the process and increased atomically, so two calls in the same second
  // still get different names.
  static volatile LONG counter = 0;
  std::wstring folder = BackupFolder();
  if (folder.empty()) return folder;
  SYSTEMTIME t;
  GetLocalTime(&t);
  for (int tries = 0; tries < 1000; ++tries) {
    wchar_t name[96];
    // For stem "hosts" and extension ".bak" this gives
    // "hosts-<yyyymmdd>-<hhmmss>-<process>-<n>.bak". The count is 95 and the last slot is set by
    // hand because _snwprintf adds no terminator when it truncates.
    _snwprintf(name, 95, L"-%04u%02u%02u-%02u%02u%02u-%lu-%ld", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
               t.wSecond, GetCurrentProcessId(), InterlockedIncrement(&counter));
    name[95] = L'\0';
    std::wstring path = folder + stem + name + extension;
    // Any name that still exists makes the loop try the next counter value; after 1000 tries it
    // gives up with an empty path.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
  }
  return std::wstring();
}

HRESULT WriteBackupFile(const std::wstring& path, const void* bytes, size_t length) {
  if (path.empty()) return E_INVALIDARG;
  // CREATE_NEW fails when the name exists, and share mode 0 keeps others out while the bytes go
  // in.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastErrorResult();
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  HRESULT hr = S_OK;
  while (done < length) {
    // At most 1 MiB per write; for example 3 MiB + 1 byte takes four writes, the last of 1 byte.
    DWORD chunk = static_cast<DWORD>(length - done > (1u << 20) ? (1u << 20) : length - done);
    DWORD written = 0;
    if (!WriteFile(file.get(), p + done, chunk, &written, nullptr) || written == 0) {
      hr = LastErrorResult();
      break;
    }
    done += written;
  }
  if (SUCCEEDED(hr) && !FlushFileBuffers(file.get())) hr = LastErrorResult();
  // The handle is closed first, because the file was opened with no sharing and could not be
  // deleted while it is open.
  file.reset();
  if (FAILED(hr)) DeleteFileW(path.c_str());
  return hr;
}

}  // namespace RezIru
