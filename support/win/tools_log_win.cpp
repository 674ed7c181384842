#include "support/win/tools_log_win.h"

#include <algorithm>
#include <cstdio>

#include "support/win/folders_win.h"
#include "support/win/handle_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/section_lock_win.h"

namespace {

// The text and its lock are created on first use and deliberately never destroyed: threads still running at
// exit may log until the very end.
struct ToolsLogState {
  CRITICAL_SECTION lock;
  std::string text;
  ToolsLogState() { InitializeCriticalSection(&lock); }
};

ToolsLogState& State() {
  static ToolsLogState* state = new ToolsLogState();
  return *state;
}

// Holds the text's lock for a scope.
class Lock : public RezIru::SectionLock {
public:
  Lock() : SectionLock(&State().lock) {}
};

constexpr wchar_t kToolsLogName[] = L"Tools.log";

// Opens Tools.log for appending, never through a link: the file itself is opened (not what a symbolic link
// or junction in its place points to) and refused when it is a reparse point. A file with more than one name
// is refused too: in the checked folder only an administrator could have added the other name, but the file
// behind it might be anything (a system file cut to nothing by the size rule).
RezIru::FileHandle OpenToolsLogFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || info.nNumberOfLinks > 1)
    return {};
  return file;
}

}  // namespace

void AppendToolsLog(const char* bytes, size_t length) {
  if (!bytes || !length) return;
  Lock lock;
  State().text.append(bytes, length);
}

bool ToThreadAnsi(const wchar_t* text, size_t count, std::string* ansi) {
  if (!count) {
    ansi->clear();
    return true;
  }
  if (count > 0x7FFFFFFF) return false;
  int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(count), &out[0], bytes, nullptr, nullptr) != bytes)
    return false;
  ansi->swap(out);
  return true;
}

void AppendThreadAnsi(std::string* text, const std::wstring& wide) {
  std::string ansi;
  if (text && ToThreadAnsi(wide.data(), wide.size(), &ansi)) text->append(ansi);
}

bool AppendToolsLogWide(const wchar_t* text, size_t count) {
  if (!count) return true;
  std::string ansi;
  if (!ToThreadAnsi(text, count, &ansi)) return false;
  AppendToolsLog(ansi.data(), ansi.size());
  return true;
}

void ResetToolsLog(const SYSTEMTIME& now) {
  char header[96];
  int n = std::snprintf(header, sizeof header, "StartTime:%i-%i-%i %i:%i:%i\r\n\r\n", now.wYear, now.wMonth,
                        now.wDay, now.wHour, now.wMinute, now.wSecond);
  Lock lock;
  State().text.assign(header, n > 0 ? static_cast<size_t>(n) : 0);
}

void ResetToolsLog() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  ResetToolsLog(now);
}

void AppendToolsLogTrailer() {
  std::string trailer = "\r\n" + std::string(69, '=') + "\r\n\r\n";
  AppendToolsLog(trailer.data(), trailer.size());
}

std::string CopyToolsLogText() {
  Lock lock;
  return State().text;
}

std::wstring ToolsLogPath() {
  std::wstring base = RezIru::CommonAppDataFolder();
  if (base.empty()) return base;
  return base + RezIru::ProgramFolderName(RezIru::ProgramFolder::kToolsLog) + L"\\" + kToolsLogName;
}

BOOL FlushToolsLog() {
  // Without a trusted folder there is no safe place to write: never fall back to a relative path.
  std::wstring folder;
  if (FAILED(RezIru::OpenProgramFolder(RezIru::ProgramFolder::kToolsLog, folder))) return FALSE;
  RezIru::FileHandle file = OpenToolsLogFile(folder + kToolsLogName);
  if (!file) return FALSE;

  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size)) return FALSE;
  LARGE_INTEGER zero = {};
  if (static_cast<ULONGLONG>(size.QuadPart) > kToolsLogLimit) {
    if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) return FALSE;
  } else if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) {
    return FALSE;
  }

  Lock lock;
  const std::string& text = State().text;
  size_t done = 0;
  while (done < text.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file.get(), text.data() + done, chunk, &written, nullptr) || written == 0) return FALSE;
    done += written;
  }
  return TRUE;
}
