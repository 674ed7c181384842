/*
 * Reads and writes the files inside one quarantine entry folder, where each path is the folder
 * string with a file name appended. Manifest text comes from WriteManifest and goes to
 * RezIru::WriteBackupFile. On the way back, ReadSmallFile bounds and loads the bytes, and
 * ParseManifest must accept them. Markers are UTF-8 text, and HasMarker checks only whether the
 * file exists.
 */
#include "engine/ext/entry_files_win.h"

#include "engine/ext/quarantine_folder_win.h"

#include "support/win/backup_folder_win.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace vplug {

HRESULT WriteManifestFile(const std::wstring& folder, const Manifest& manifest) {
  std::string text = WriteManifest(manifest);
  return RezIru::WriteBackupFile(folder + kManifestFileName, text.data(), text.size());
}

namespace {

// A whole file of the entry folder, refused (ERROR_INVALID_DATA) past limit bytes.
HRESULT ReadSmallFile(const std::wstring& path, uint64_t limit, std::string& text) {
  // FILE_SHARE_READ only: the open fails while another handle holds the file for writing or
  // deleting.
  RezIru::FileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return RezIru::LastErrorResult();
  LARGE_INTEGER size;
  RETURN_LAST_ERROR_IF_FALSE(GetFileSizeEx(file.get(), &size));
  // Checked before allocating, so the size fits one ReadFile; the limits passed in this file are
  // at most kMaxManifestLength.
  if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  // An empty file skips ReadFile; got stays 0, so the result is empty text, and text is replaced
  // only when every check passed.
  if (!bytes.empty())
    RETURN_LAST_ERROR_IF_FALSE(ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr));
  if (got != bytes.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  text.swap(bytes);
  return S_OK;
}

}  // namespace

HRESULT ReadManifestFile(const std::wstring& folder, Manifest& manifest) {
  std::string text;
  RETURN_IF_FAILED(ReadSmallFile(folder + kManifestFileName, kMaxManifestLength, text));
  return ParseManifest(text, manifest) == ManifestError::kNone ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

HRESULT ReadMarker(const std::wstring& folder, const wchar_t* name, std::string& text) {
  return ReadSmallFile(folder + name, 64 * 1024, text);
}

HRESULT WriteMarker(const std::wstring& folder, const wchar_t* name, const std::wstring& text) {
  // The first call, with no buffer, returns the UTF-8 byte count; a result of 0 leaves utf8 empty
  // and skips the second call.
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr), '\0');
  if (!utf8.empty())
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0],
                        static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8 += "\r\n";
  return RezIru::WriteBackupFile(folder + name, utf8.data(), utf8.size());
}

bool HasMarker(const std::wstring& folder, const wchar_t* name) {
  // Any failure of GetFileAttributesW, not only a missing file, reads as no marker; a folder of
  // that name counts as one.
  return GetFileAttributesW((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace vplug
