#include "config_fix/game_scan_win.h"

#include <process.h>

#include <algorithm>
#include <vector>

#include "support/digest/file_md5_win.h"
#include "support/win/handle_win.h"

namespace gamefix {

namespace {

constexpr DWORD kMostHashThreads = 4;

bool IsProgramOrLibrary(const std::wstring& path) {
  for (const wchar_t* mark : {L".exe", L".EXE", L".dll", L".DLL"}) {
    if (path.find(mark) != std::wstring::npos) return true;
  }
  return false;
}

HRESULT ListInto(const std::wstring& folder, std::vector<std::wstring>* paths) {
  WIN32_FIND_DATAW data;
  RezIru::FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (!find) return HRESULT_FROM_WIN32(GetLastError());
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction could lead out of the game or back into it.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) ListInto(path, paths);
      continue;
    }
    if (IsProgramOrLibrary(path)) paths->push_back(path);
  } while (FindNextFileW(find.get(), &data));
  return S_OK;
}

// The files of one scan, hashed by a few threads that take the next unhashed file in turn. A game holds
// thousands of files and gigabytes: on a machine with several processors the scan then takes a fraction of the
// time one thread would. Each thread owns its read buffer; a fresh large block per file costs more than its reads.
struct HashJob {
  const std::vector<std::wstring>* paths;
  std::vector<ScannedFile>* results;  // one slot per path; an empty MD5 marks a file that could not be read
  volatile LONG next = -1;

  static unsigned __stdcall Run(void* argument) {
    auto* job = static_cast<HashJob*>(argument);
    std::vector<char> buffer(RezIru::kFileMd5Block);
    for (;;) {
      const LONG index = InterlockedIncrement(&job->next);
      if (index < 0 || static_cast<size_t>(index) >= job->paths->size()) return 0;
      ScannedFile& slot = (*job->results)[static_cast<size_t>(index)];
      ULONGLONG size = 0;
      if (FAILED(RezIru::FileMd5((*job->paths)[static_cast<size_t>(index)], buffer, &slot.md5, &size))) {
        slot.md5.clear();
      }
    }
  }
};

DWORD HashThreadCount(size_t files) {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  const DWORD processors = std::max<DWORD>(1, info.dwNumberOfProcessors);
  return static_cast<DWORD>(std::min<size_t>({files, processors, kMostHashThreads}));
}

}  // namespace

HRESULT ScanGameFolder(const std::wstring& folder, std::vector<ScannedFile>* out) {
  out->clear();
  std::vector<std::wstring> paths;
  const HRESULT listed = ListInto(folder, &paths);
  if (FAILED(listed)) return listed;

  std::vector<ScannedFile> results(paths.size());
  HashJob job;
  job.paths = &paths;
  job.results = &results;
  // The calling thread hashes too; the helpers only add processors it would leave idle. A helper that cannot
  // be started leaves its share to the others.
  std::vector<RezIru::KernelHandle> helpers;
  for (DWORD i = 1; i < HashThreadCount(paths.size()); ++i) {
    RezIru::KernelHandle thread(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &HashJob::Run, &job, 0, nullptr)));
    if (thread) helpers.push_back(std::move(thread));
  }
  HashJob::Run(&job);
  for (const auto& thread : helpers) WaitForSingleObject(thread.get(), INFINITE);

  for (size_t i = 0; i < paths.size(); ++i) {
    if (results[i].md5.empty()) continue;  // unreadable: left out, as before
    results[i].fullPath = std::move(paths[i]);
    out->push_back(std::move(results[i]));
  }
  return S_OK;
}

}  // namespace gamefix
