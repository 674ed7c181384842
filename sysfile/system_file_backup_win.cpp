/*
 * Keeps a copy of a system file, or of given bytes, in a backup tree that mirrors the file's
 * folders, and records each new copy in the journal. Both entry points share one path:
 * BackupLevels turns the origin into folder levels, OpenCopyFolder makes the tree, ChooseCopyName
 * picks a free name or finds equal bytes already kept, then the bytes are written and JournalCopy
 * hashes the copy and appends its line. A copy without its journal line is deleted again, so every
 * kept new copy has a line.
 */
#include "sysfile/system_file_backup_win.h"

#include <cwchar>

#include "support/digest/file_md5_win.h"
#include "support/digest/md5.h"
#include "support/path_forms.h"
#include "support/win/backup_folder_win.h"
#include "support/win/folders_win.h"
#include "support/win/handle_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/result_win.h"

namespace sysfile {
namespace {

// Names tried are name, name.1 up to name.999; when all 1000 are taken by other bytes the backup
// fails with ERROR_FILE_EXISTS.
constexpr int kMaxNumberedCopies = 1000;

// The file's folder as levels below the backup folder: "C:\WINDOWS\system32\x.dll" -> "C\WINDOWS\system32\".
// Empty when the path names no folder.
std::wstring BackupLevels(const std::wstring& path) {
  // FindFileName's offset is taken in this same string, so the resize keeps the folder with its
  // trailing backslash.
  std::wstring folder = RezIru::SkipLongPrefix(path.c_str());
  const size_t name = static_cast<size_t>(RezIru::FindFileName(folder.c_str()) - folder.c_str());
  folder.resize(name);
  std::wstring levels;
  for (wchar_t c : folder) {
    // Dropping ':' turns the drive "C:" into the level "C".
    if (c != L':') levels += c;
  }
  while (!levels.empty() && levels[0] == L'\\') levels.erase(0, 1);
  return levels;
}

// Two passes: the first call only measures the UTF-8 length, the second fills a string of that
// size; any failure gives "", which AppendJournalLine treats as E_FAIL since a real line is never
// empty.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// One journal line, appended and flushed (the format is in the header).
HRESULT AppendJournalLine(const std::wstring& journal, const std::wstring& original, const std::wstring& backup,
                          const std::wstring& md5) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t when[32];
  // With the count at 31, _snwprintf may leave no NUL when it truncates, hence the explicit
  // terminator; the 19-character time always fits.
  _snwprintf(when, 31, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  when[31] = L'\0';
  const std::string line = Utf8(std::wstring(when) + L"\t" + original + L"\t" + backup + L"\t" + md5 + L"\r\n");
  if (line.empty()) return E_FAIL;
  // OPEN_ALWAYS creates the journal with the first copy, and FILE_APPEND_DATA puts every write at
  // its end; other handles may only read meanwhile.
  RezIru::FileHandle file(CreateFileW(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return RezIru::LastErrorResult();
  DWORD written = 0;
  if (!WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    return RezIru::LastErrorResult();
  }
  // A short write counts as failure, so JournalCopy removes the copy.
  if (written != line.size()) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  // The line is flushed to disk before the copy counts as done.
  RETURN_LAST_ERROR_IF_FALSE(FlushFileBuffers(file.get()));
  return S_OK;
}

// The copy's folder in the tree: levels below the backup folder, each made and checked; *root is the backup
// folder itself (where the journal lies).
HRESULT OpenCopyFolder(const std::wstring& levels, const BackupSeams& seams, std::wstring* root, std::wstring* folder) {
  // An empty dataFolder means the all-users application data folder.
  const std::wstring data = seams.dataFolder.empty() ? RezIru::CommonAppDataFolder() : seams.dataFolder;
  RETURN_IF_FAILED(RezIru::OpenProgramFolder(data, RezIru::ProgramFolder::kBackup, RezIru::FileSystemSecurity(), *root));
  return RezIru::OpenProgramFolderPath(*root, levels, RezIru::FileSystemSecurity(), *folder);
}

// The first free name of folder + name, name.1, name.2, ...; S_FALSE with *found set when one of them already
// holds bytes of this MD5.
HRESULT ChooseCopyName(const std::wstring& folder, const std::wstring& name, const std::wstring& md5,
                       std::wstring* copy, std::wstring* found) {
  for (int number = 0; number < kMaxNumberedCopies; ++number) {
    const std::wstring candidate = folder + name + (number ? L"." + std::to_wstring(number) : std::wstring());
    if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) {
      *copy = candidate;
      return S_OK;
    }
    std::wstring existing;
    // A taken name whose MD5 cannot be read or differs is passed over: x.dll with other bytes and
    // x.dll.1 with equal bytes gives S_FALSE and x.dll.1.
    if (SUCCEEDED(RezIru::FileMd5(candidate, &existing)) && existing == md5) {
      *found = candidate;
      return S_FALSE;
    }
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

// The journal names the bytes that lie in the copy, which is what a later restore puts back; without its line
// the copy is removed again.
HRESULT JournalCopy(const std::wstring& root, const std::wstring& origin, const std::wstring& copy) {
  // The MD5 is of the copy as written, not of the source, so the journal names the bytes a restore
  // would put back.
  std::wstring copied;
  HRESULT hr = RezIru::FileMd5(copy, &copied);
  if (SUCCEEDED(hr)) hr = AppendJournalLine(root + kBackupJournalName, origin, copy, copied);
  if (FAILED(hr)) {
    // Attributes are reset first so that a read-only copy can still be deleted.
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(copy.c_str());
  }
  return hr;
}

}  // namespace

HRESULT BackupSystemFile(const std::wstring& path, const BackupSeams& seams, std::wstring* backupPath) {
  if (path.empty()) return E_INVALIDARG;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    // A missing file or folder is S_FALSE, not a failure: nothing to back up.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return S_FALSE;
    return RezIru::LastErrorResult();
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
  const std::wstring levels = BackupLevels(path);
  const std::wstring name = RezIru::FindFileName(path.c_str());
  // A bare name such as "x.dll" has no levels and is refused.
  if (levels.empty() || name.empty()) return E_INVALIDARG;

  std::wstring root, folder;
  RETURN_IF_FAILED(OpenCopyFolder(levels, seams, &root, &folder));
  std::wstring md5;
  RETURN_IF_FAILED(RezIru::FileMd5(path, &md5));
  std::wstring copy, found;
  const HRESULT chosen = ChooseCopyName(folder, name, md5, &copy, &found);
  RETURN_IF_FAILED(chosen);
  // Equal bytes already kept: success with that copy's path, and no new copy or journal line.
  if (chosen == S_FALSE) {
    if (backupPath) *backupPath = found;
    return S_OK;
  }
  // With TRUE, CopyFileW fails rather than overwrite a copy that appeared after the name was
  // chosen.
  RETURN_LAST_ERROR_IF_FALSE(CopyFileW(path.c_str(), copy.c_str(), TRUE));
  RETURN_IF_FAILED(JournalCopy(root, path, copy));
  if (backupPath) *backupPath = copy;
  return S_OK;
}

HRESULT BackupBytes(const std::wstring& origin, const std::wstring& copyName, const void* bytes, size_t length,
                    const BackupSeams& seams, std::wstring* backupPath) {
  const std::wstring levels = BackupLevels(origin);
  // A separator or ':' in copyName would place the copy outside the origin's levels.
  if (levels.empty() || copyName.empty() || copyName.find_first_of(L"\\/:") != std::wstring::npos) return E_INVALIDARG;
  std::wstring root, folder;
  RETURN_IF_FAILED(OpenCopyFolder(levels, seams, &root, &folder));
  const std::string hex = RezIru::Md5Hex(RezIru::Md5Of(bytes, length));
  // The hex digits are ASCII, so widening them char by char gives the same string form that
  // FileMd5 yields for the comparison.
  const std::wstring md5(hex.begin(), hex.end());
  std::wstring copy, found;
  const HRESULT chosen = ChooseCopyName(folder, copyName, md5, &copy, &found);
  RETURN_IF_FAILED(chosen);
  if (chosen == S_FALSE) {
    if (backupPath) *backupPath = found;
    return S_OK;
  }
  RETURN_IF_FAILED(RezIru::WriteBackupFile(copy, bytes, length));
  RETURN_IF_FAILED(JournalCopy(root, origin, copy));
  if (backupPath) *backupPath = copy;
  return S_OK;
}

// Default seams: the all-users data folder, and the copy's path is not returned.
HRESULT BackupSystemFile(const std::wstring& path) { return BackupSystemFile(path, BackupSeams()); }

}  // namespace sysfile
