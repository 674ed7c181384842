#include "config_fix/game_scan_win.h"

#include "support/digest/md5.h"
#include "support/win/handle_win.h"

namespace gamefix {

namespace {

bool IsProgramOrLibrary(const std::wstring& path) {
  for (const wchar_t* mark : {L".exe", L".EXE", L".dll", L".DLL"}) {
    if (path.find(mark) != std::wstring::npos) return true;
  }
  return false;
}

struct FindCloser {
  HANDLE find;
  ~FindCloser() { FindClose(find); }
};

HRESULT ScanInto(const std::wstring& folder, std::vector<ScannedFile>* out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  FindCloser closer{find};
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction could lead out of the game or back into it.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) ScanInto(path, out);
      continue;
    }
    ScannedFile file;
    ULONGLONG size = 0;
    if (IsProgramOrLibrary(path) && SUCCEEDED(FileMd5(path, &file.md5, &size))) {
      file.fullPath = path;
      out->push_back(std::move(file));
    }
  } while (FindNextFileW(find, &data));
  return S_OK;
}

}  // namespace

HRESULT FileMd5(const std::wstring& path, std::wstring* md5, ULONGLONG* size) {
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return HRESULT_FROM_WIN32(GetLastError());
  RezIru::Md5 digest;
  std::vector<char> buffer(64 * 1024);
  ULONGLONG total = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
    if (read == 0) break;
    digest.Update(buffer.data(), read);
    total += read;
  }
  const std::string hex = RezIru::Md5Hex(digest.Finish());
  md5->assign(hex.begin(), hex.end());
  *size = total;
  return S_OK;
}

HRESULT ScanGameFolder(const std::wstring& folder, std::vector<ScannedFile>* out) {
  out->clear();
  return ScanInto(folder, out);
}

}  // namespace gamefix
