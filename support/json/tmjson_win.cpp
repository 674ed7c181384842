// Document::LoadFile and SaveFile: file access and the code-page conversions, with Win32 calls that Windows XP
// has. The mark handling and UTF-16LE bytes are portable (file_encoding.cpp).
#include <windows.h>

#include <exception>
#include <string>

#include "support/json/file_encoding.h"
#include "support/json/tmjson.h"
#include "support/win/handle_win.h"

namespace TmJson {
namespace {

using RezIru::FileHandle;

// Files past 2 GiB are no JSON text this library would hold in memory; they fail like unreadable ones.
constexpr DWORD kMaxFileLength = 0x7FFFFFFF;

bool ReadWholeFile(const wchar_t* path, std::string& bytes) {
  FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file.get(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  if (high != 0 || low > kMaxFileLength) return false;
  bytes.resize(low);
  DWORD total = 0;
  while (total < low) {
    DWORD read = 0;
    if (!ReadFile(file.get(), &bytes[total], low - total, &read, nullptr)) return false;
    if (read == 0) break;  // the file shrank since its size was taken
    total += read;
  }
  bytes.resize(total);
  return true;
}

bool WriteWholeFile(const wchar_t* path, const std::string& bytes) {
  FileHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  size_t total = 0;
  while (total < bytes.size()) {
    const size_t chunk = bytes.size() - total < 0x10000000 ? bytes.size() - total : 0x10000000;
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data() + total, static_cast<DWORD>(chunk), &written, nullptr) || written == 0) {
      return false;
    }
    total += written;
  }
  return true;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Index of the first character after the path's root ("C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\s\s\"),
// where the folders that may be missing begin.
size_t SkipRoot(const std::wstring& path) {
  size_t at = 0;
  bool unc = false;
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    at = 8;
    unc = true;
  } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
    at = 4;
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    at = 2;
    unc = true;
  }
  if (unc) {
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= at + 2 && path[at + 1] == L':') at += 2;
  while (at < path.size() && IsSeparator(path[at])) ++at;
  return at;
}

// Creates each folder of the path that is missing; the last component is the file and is left alone. Failures
// are not reported here: creating the file then fails.
void CreateMissingFolders(const wchar_t* path) {
  std::wstring folder(path);
  for (size_t i = SkipRoot(folder); i < folder.size(); ++i) {
    if (!IsSeparator(folder[i]) || IsSeparator(folder[i - 1])) continue;
    const wchar_t separator = folder[i];
    folder[i] = L'\0';
    CreateDirectoryW(folder.c_str(), nullptr);
    folder[i] = separator;
  }
}

bool CodePageToText(UINT codePage, const char* bytes, size_t length, String& text) {
  text.clear();
  if (length == 0) return true;
  if (length > static_cast<size_t>(kMaxFileLength)) return false;
  const int needed = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(length), nullptr, 0);
  if (needed <= 0) return false;
  text.resize(static_cast<size_t>(needed));
  return MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(length), &text[0], needed) == needed;
}

bool TextToCodePage(UINT codePage, const String& text, std::string& bytes) {
  if (text.empty()) return true;
  if (text.size() > static_cast<size_t>(kMaxFileLength)) return false;
  const int count = static_cast<int>(text.size());
  // Code page 65001 takes no flags and no default character on XP.
  const int needed = WideCharToMultiByte(codePage, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  const size_t start = bytes.size();
  bytes.resize(start + static_cast<size_t>(needed));
  return WideCharToMultiByte(codePage, 0, text.data(), count, &bytes[start], needed, nullptr, nullptr) == needed;
}

}  // namespace

bool Document::LoadFile(const wchar_t* path) {
  if (path == nullptr) return false;
  try {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t mark = 0;
    const int32_t encoding = DetectEncoding(data, bytes.size(), &mark);
    String text;
    if (encoding == kEncodingUtf16Le) {
      text = DecodeUtf16Le(data + mark, bytes.size() - mark);
    } else {
      const UINT codePage = encoding == kEncodingUtf8 ? CP_UTF8 : CP_THREAD_ACP;
      if (!CodePageToText(codePage, bytes.data() + mark, bytes.size() - mark, text)) return false;
    }
    return Parse(text.c_str());
  } catch (const std::exception&) {
    FailOutOfMemory();
    return false;
  }
}

bool Document::SaveFile(const wchar_t* path, int32_t encoding, bool pretty, int32_t step) {
  if (path == nullptr) return false;
  try {
    // The bytes are ready before the file is touched: a failure leaves an existing file as it was.
    std::string bytes;
    if (!AppendByteOrderMark(encoding, bytes)) return false;
    String text;
    if (!root_.Write(text, pretty, 0, step)) return false;
    if (encoding == kEncodingUtf16Le) {
      AppendUtf16Le(text, bytes);
    } else {
      const UINT codePage = encoding == kEncodingUtf8 ? CP_UTF8 : CP_THREAD_ACP;
      if (!TextToCodePage(codePage, text, bytes)) return false;
    }
    CreateMissingFolders(path);
    return WriteWholeFile(path, bytes);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace TmJson
